// What the page tells the person holding the page: one reason per kind of defect found, each a
// sentence saying what is wrong, where, and what to do about it, with the rectangles behind it.
// A reason is {key, sentence, rects}; the banner (banner.js) shows any list of them, so reasons
// from elsewhere (a verdict computed by the library, say) go through the same path.

const ORDER = ['blur', 'dark_region', 'bright_region', 'impulse_noise'];

function share(rects, width, height) {
    const area = rects.reduce((sum, r) => sum + (r.width + 1) * (r.height + 1), 0);
    const part = width * height > 0 ? Math.min(1, area / (width * height)) : 0;
    if (part >= 0.995) return 'all of the picture';
    const percent = 100 * part;
    return `${percent < 1 ? '<1' : Math.round(percent)} % of the picture`;
}

/**
 * Where the rectangles lie, in words: "over most of the picture" for one that covers most of
 * it, "across the picture" for several spread over much of it, "along the left edge" for a
 * band against one edge, else the ninth of the picture their common box is centred on ("at the
 * top right", "in the middle", ...).
 */
export function where(rects, width, height) {
    if (rects.length === 0 || width === 0 || height === 0) return 'on the picture';
    const left = Math.min(...rects.map((r) => r.x));
    const top = Math.min(...rects.map((r) => r.y));
    const right = Math.max(...rects.map((r) => r.x + r.width));
    const bottom = Math.max(...rects.map((r) => r.y + r.height));
    const w = (right - left) / width;
    const h = (bottom - top) / height;
    if (w > 0.66 && h > 0.66 && rects.length === 1) return 'over most of the picture';
    // Several rectangles spread over much of the picture: no one place to name.
    if (w > 0.4 && h > 0.4 && rects.length > 1) return 'across the picture';
    const near = 0.02;
    if (h > 0.5 && w < 0.34) {
        if (left <= near * width) return 'along the left edge';
        if (right >= (1 - near) * width) return 'along the right edge';
    }
    if (w > 0.5 && h < 0.34) {
        if (top <= near * height) return 'along the top edge';
        if (bottom >= (1 - near) * height) return 'along the bottom edge';
    }
    const column = Math.min(2, Math.floor((3 * (left + right)) / (2 * width)));
    const row = Math.min(2, Math.floor((3 * (top + bottom)) / (2 * height)));
    return [
        ['at the top left', 'at the top', 'at the top right'],
        ['on the left', 'in the middle', 'on the right'],
        ['at the bottom left', 'at the bottom', 'at the bottom right'],
    ][row][column];
}

function variance(value) {
    return value < 10 ? value.toFixed(1) : String(Math.round(value));
}

const SENTENCES = {
    blur: ({ scores, settings }) =>
        `The picture looks out of focus (blur variance ${variance(scores.blur_variance)}, ` +
        `${settings.blur_threshold} is needed). Hold the camera steady and let it focus, in ` +
        'more light; for a scan, lay the page flat on the glass.',
    dark_region: ({ rects, width, height }) =>
        `A dark area ${where(rects, width, height)} (${share(rects, width, height)}): a shadow, ` +
        "the scanner's lid or the table around the page. Light all of the page evenly and " +
        'crop off any dark border.',
    bright_region: ({ rects, width, height }) =>
        `A washed-out area ${where(rects, width, height)} (${share(rects, width, height)}): ` +
        'glare or too much light hides anything written there. Tilt the page or move the ' +
        'light so that nothing reflects.',
    impulse_noise: ({ rects, width, height }) =>
        `${rects.length} speck${rects.length === 1 ? '' : 's'} of noise ` +
        `${where(rects, width, height)}: dust on the scanner glass or the lens, or the noise ` +
        'of a picture taken in too little light. Clean the glass or the lens, or add light.',
};

/**
 * The reasons for the defects of one analysis: at most one per kind, blur first, then dark,
 * bright and specks; each with the defects of its kind as `rects` ({x, y, width, height}, in
 * the library's order). No defects, no reasons.
 */
export function reasonsFor({ defects, scores, settings, width, height }) {
    const reasons = [];
    for (const key of ORDER) {
        const rects = defects.filter((d) => d.kind === key)
            .map(({ x, y, width: w, height: h }) => ({ x, y, width: w, height: h }));
        if (rects.length === 0) continue;
        reasons.push({ key, sentence: SENTENCES[key]({ rects, scores, settings, width, height }), rects });
    }
    return reasons;
}
