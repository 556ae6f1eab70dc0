// The synthetic pages every front end's readiness tests use, drawn exactly as
// tests/tools/readiness_pages.h draws them (that file describes the drawing): a block of
// box-shaped characters on paper, optionally turned by a known angle, with a saturated disc of
// glare at the centre.
export const ROWS = 700;
export const COLS = 560;

export const pages = Object.freeze({
    clean: { paper: 250, ink: 30, skew: 0, glyph: 14, glare: 0 },
    skewed: { paper: 250, ink: 30, skew: 6, glyph: 14, glare: 0 },
    glare: { paper: 190, ink: 30, skew: 0, glyph: 14, glare: 110 },
    white: { paper: 255, ink: 30, skew: 0, glyph: 14, glare: 0 },
    blank: { paper: 245, ink: 30, skew: 0, glyph: 0, glare: 0 },
});

function isInk(p, r, c) {
    if (p.glyph <= 0) return false;
    const cx = COLS / 2, cy = ROWS / 2;
    const t = (p.skew * Math.PI) / 180;
    const dx = c + 0.5 - cx, dy = r + 0.5 - cy;
    const u = cx + dx * Math.cos(t) - dy * Math.sin(t);
    const v = cy + dx * Math.sin(t) + dy * Math.cos(t);
    if (u < 60 || u >= COLS - 60 || v < 70 || v >= ROWS - 70) return false;
    const g = p.glyph;
    const line = Math.floor((v - 70) / (2 * g));
    const y = v - 70 - line * 2 * g;
    if (y >= g) return false;
    const cell = Math.floor((u - 60) / g);
    const x = u - 60 - cell * g;
    const w = 0.7 * g;
    if (x >= w || (((cell + 3 * line) % 6) + 6) % 6 === 5) return false;
    const s = Math.max(2, g / 6);
    return x < s || x >= w - s || y < s || y >= g - s;
}

// The page as {data, width, height, channels}: 1 channel gray, or RGBA (an ImageData's layout)
// with channels 4.
export function drawPage(name, channels = 1) {
    const p = pages[name];
    const data = new Uint8Array(ROWS * COLS * channels);
    const cx = COLS / 2, cy = ROWS / 2;
    for (let r = 0; r < ROWS; r += 1) {
        for (let c = 0; c < COLS; c += 1) {
            let value = isInk(p, r, c) ? p.ink : p.paper;
            const dx = c + 0.5 - cx, dy = r + 0.5 - cy;
            if (p.glare > 0 && dx * dx + dy * dy < p.glare * p.glare) value = 255;
            const at = (r * COLS + c) * channels;
            for (let k = 0; k < Math.min(channels, 3); k += 1) data[at + k] = value;
            if (channels === 4) data[at + 3] = 255;
        }
    }
    return { data, width: COLS, height: ROWS, channels };
}
