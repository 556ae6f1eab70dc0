// The library's verdict on the page (assess) as the banner shows it: "Ready to upload", or what
// to do to take the picture again in a few words ("hold the phone parallel to the page, avoid
// the glare"), and one reason per key with the library's own sentence, the rectangles of its
// located findings under it.

// What the person holding the phone does about each reason, in the banner's few words.
export const ACTIONS = Object.freeze({
    blurred: 'hold the phone steady and let it focus',
    motion_blur: 'hold the phone still',
    noisy: 'more light',
    dark: 'more light',
    faint: 'more light',
    text_too_small: 'move closer',
    skewed: 'hold the phone parallel to the page',
    text_cutoff: 'fit all the text in the picture',
    document_cutoff: 'move back to take in the whole page',
    glare: 'avoid the glare',
    uneven_lighting: 'light the page evenly',
    perspective: 'hold the phone parallel to the page',
});

// The finding kind that locates a reason on the picture, where it has one.
export const FINDING_OF = Object.freeze({
    glare: 'glare',
    dark: 'shadow',
    uneven_lighting: 'shadow',
    text_cutoff: 'text_cutoff',
    perspective: 'perspective',
});

/** The actions for a verdict's reasons, each once, in the reasons' order. */
export function actionsFor(reasons) {
    const seen = [];
    for (const key of reasons) {
        const action = ACTIONS[key] ?? key.replace(/_/g, ' ');
        if (!seen.includes(action)) seen.push(action);
    }
    return seen;
}

/**
 * The banner's text for a verdict ({ready, reasons, without_text}): `source` 'camera' for the
 * live preview, anything else for a picture from a file.
 */
export function verdictBanner(verdict, source) {
    const camera = source === 'camera';
    if (verdict.ready) {
        const text = camera ? 'Ready to capture' : 'Ready to upload';
        return verdict.without_text ? `${text} (no text found on the page)` : text;
    }
    const actions = actionsFor(verdict.reasons).join(', ');
    return `${camera ? 'Retake the picture' : 'Take the picture again'}: ${actions}`;
}

/**
 * The verdict's reasons as the banner lists them: {key, sentence, rects}, the sentence the
 * library's advice for the reason, the rectangles the findings that locate it.
 */
export function verdictReasons(verdict) {
    return verdict.reasons.map((key, i) => {
        const kind = FINDING_OF[key];
        const rects = kind === undefined ? [] : verdict.findings.filter((f) => f.kind === kind)
            .map(({ x, y, width, height }) => ({ x, y, width, height }));
        return { key, sentence: verdict.advice[i], rects };
    });
}

// The measures behind the verdict, in a line: text height, tilt and contrast, and the share of
// the text that is faint (its tiles below half the contrast) where there is any.
export function measuresLine(verdict) {
    const m = verdict.measures;
    if (verdict.without_text) return 'No text found on the page';
    const faint = m.faint_text_share > 0
        ? `, ${Math.round(100 * m.faint_text_share)} % of the text faint, down to contrast ${Math.round(m.tile_contrast_low)}` : '';
    return `Text ${m.text_height_px.toFixed(1)} px high, tilted ${Math.abs(m.skew_degrees).toFixed(1)}°, ` +
        `contrast ${Math.round(m.contrast)}${faint} (${m.text_components} characters)`;
}
