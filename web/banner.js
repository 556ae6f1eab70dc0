// The verdict on the page: a banner ("Ready to upload", or what to fix), the reasons below it as
// sentences, and under each reason a collapsed list of the rectangles it stands for. It knows
// nothing of the checks: any list of {key, sentence, rects} can be shown (the library's verdict,
// web/verdict.js; the detectors' records, web/advice.js).

// The most rectangles listed under one reason; the rest are counted.
export const LISTED_RECTS = 200;

/**
 * The banner's text: `ready` says the picture may go; otherwise the number of reasons.
 * `source` is 'camera' for the live preview, anything else for a picture from a file.
 */
export function bannerText(ready, reasons, source) {
    if (ready) return source === 'camera' ? 'Ready to capture: no defects found' : 'Ready to upload: no defects found';
    const n = reasons.length;
    const problems = `${n} problem${n === 1 ? '' : 's'}`;
    return source === 'camera' ? `Retake the picture: ${problems}` : `Not ready to upload: ${problems}`;
}

function rectList(key, rects, label, colour) {
    const details = document.createElement('details');
    details.className = 'rects';
    const summary = document.createElement('summary');
    summary.textContent = rects.length === 1 ? 'Where: 1 rectangle' : `Where: ${rects.length} rectangles`;
    const list = document.createElement('ol');
    list.replaceChildren(...rects.slice(0, LISTED_RECTS).map((r) => {
        const item = document.createElement('li');
        Object.assign(item.dataset, { kind: key, x: r.x, y: r.y, width: r.width, height: r.height });
        const name = document.createElement('span');
        name.className = 'kind';
        if (colour) name.style.color = colour;
        name.textContent = label;
        item.append(name, ` x=${r.x} y=${r.y} width=${r.width} height=${r.height}`);
        return item;
    }));
    if (rects.length > LISTED_RECTS) {
        const more = document.createElement('li');
        more.className = 'more';
        more.textContent = `and ${rects.length - LISTED_RECTS} more`;
        list.append(more);
    }
    details.append(summary, list);
    return details;
}

/**
 * Fills `list` with one <li> per reason: its sentence and, for a reason with rectangles, the
 * folded list of them. `labels` and `colours` name and colour a reason's rectangles by its key
 * (a key without a label uses the key). An empty list of reasons leaves `list` empty and hidden,
 * so that no heading or frame shows for nothing.
 */
export function showReasons(list, reasons, { labels = {}, colours = {} } = {}) {
    list.replaceChildren(...reasons.map((reason) => {
        const item = document.createElement('li');
        item.dataset.key = reason.key;
        const sentence = document.createElement('p');
        sentence.className = 'sentence';
        sentence.textContent = reason.sentence;
        item.append(sentence);
        const rects = reason.rects || [];
        if (rects.length) item.append(rectList(reason.key, rects, labels[reason.key] || reason.key, colours[reason.key]));
        return item;
    }));
    list.hidden = reasons.length === 0;
}

/**
 * Shows a verdict: `banner` is the banner element, `list` the element that takes one <li> per
 * reason (see showReasons). The banner says `text` when given, else bannerText's words.
 */
export function showVerdict(banner, list, { ready, reasons, source, text }, options = {}) {
    banner.textContent = text ?? bannerText(ready, reasons, source);
    banner.dataset.ready = String(ready);
    showReasons(list, reasons, options);
}
