// The capture page: a picture from a file, a drop or the camera goes to the analysis worker;
// the library's verdict (ready, or retake with its advice in words) leads, the located findings
// and the detectors' defects come back outlined on the picture in the command line tool's
// colours, with the scores. A picture that is ready can be handed to the app that
// embeds the page (the velmora:accept event, see acceptPicture); it never leaves the device
// otherwise.
import { reasonsFor } from './advice.js';
import { showReasons, showVerdict } from './banner.js';
import { imageHeader, unreadableFormat } from './image_header.js';
import { FINDING_OF, measuresLine, verdictBanner, verdictReasons } from './verdict.js';

// The largest picture the page takes: 50 megapixels are 200 MB of RGBA on the page and as much
// again in the worker and on its WebAssembly heap, within what a phone's browser gives a tab.
const MAX_PIXELS = 50_000_000;
// Files beyond this are refused unread, whatever their header says.
const MAX_FILE_BYTES = 256 * 1024 * 1024;
const KIND_LABELS = {
    impulse_noise: 'impulse noise',
    dark_region: 'dark region',
    blur: 'blur',
    bright_region: 'bright region',
};
const COLOURS = {
    impulse_noise: 'rgb(235, 20, 20)',
    dark_region: 'rgb(0, 200, 255)',
    blur: 'rgb(255, 140, 0)',
    bright_region: 'rgb(0, 170, 0)',
    // The verdict's located findings.
    glare: 'rgb(220, 0, 220)',
    shadow: 'rgb(30, 80, 230)',
    text_cutoff: 'rgb(150, 60, 200)',
    perspective: 'rgb(0, 150, 140)',
};
const FINDING_LABELS = { glare: 'glare', shadow: 'shadow', text_cutoff: 'text cut off', perspective: 'perspective' };
// A verdict's reason lists the rectangles of the findings that locate it, named and coloured
// by their kind.
const REASON_LABELS = Object.fromEntries(Object.entries(FINDING_OF).map(([reason, kind]) => [reason, FINDING_LABELS[kind]]));
const REASON_COLOURS = Object.fromEntries(Object.entries(FINDING_OF).map(([reason, kind]) => [reason, COLOURS[kind]]));
// The event the page sends when the user accepts a ready picture.
export const ACCEPT_EVENT = 'velmora:accept';
// A frame taken from the camera is handed over as a JPEG of this quality.
const CAPTURE_QUALITY = 0.92;

const $ = (id) => document.getElementById(id);
const body = document.body;
const video = $('video');
const picture = $('picture');
const overlay = $('overlay');
const stage = $('stage');
const form = $('settings');

const worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
let defaults = null;        // the detectors' default settings
let assessPresets = null;   // the verdict's default thresholds, by engine preset ("tesseract", "deep")
let source = 'none';    // 'none', 'file', 'camera' or 'still' (a frame taken from the camera)
let chosenFile = null;  // the picked or dropped file while source is 'file'
let last = null;        // the shown analysis: its results, settings and size
let takePending = false;    // a frame taken from the camera goes to the app once it is ready
let stream = null;
let busy = false;       // a job is with the worker
let rerun = false;      // the file's picture waits to be analysed again (settings changed)
let jobId = 0;
let analyses = 0;
let frameTimes = [];    // preview frames presented in the last second
let analysisTimes = [];
let messages = 0;
let accepted = 0;

const hasPicture = () => source === 'file' || source === 'still';

function setState(state) {
    body.dataset.state = state;
    const accept = $('accept');
    accept.disabled = state !== 'ready';
    accept.textContent = source === 'camera' ? 'Take this picture' : 'Use this picture';
}

function showMessage(text) {
    const message = $('message');
    message.textContent = text;
    message.hidden = !text;
    if (text) {
        messages += 1;
        body.dataset.messages = String(messages);
    }
}

// ---- settings -------------------------------------------------------------------------------

// A threshold as a person reads it: the shortest decimal that is the same single-precision
// number (the library's 0.38 arrives as 0.3799999952316284).
function shown(value) {
    if (typeof value !== 'number' || !Number.isFinite(value)) return String(value);
    for (let digits = 1; digits <= 9; digits += 1) {
        const text = String(Number(value.toPrecision(digits)));
        if (Math.fround(Number(text)) === Math.fround(value)) return text;
    }
    return String(value);
}

function fillSettings(values) {
    for (const [name, value] of Object.entries(values)) {
        if (name in form.elements) form.elements[name].value = shown(value);
    }
}

// The chosen engine preset's key and its default thresholds.
const chosenEngine = () => form.elements.engine.value;
const assessDefaults = () => assessPresets[chosenEngine()];

// The fields of the form named in `given` as numbers (the engine as its key); a field left empty
// takes its default.
function readFields(given) {
    const values = {};
    for (const name of Object.keys(given)) {
        if (name === 'engine') {
            values.engine = chosenEngine();
            continue;
        }
        const text = form.elements[name].value.trim();
        const value = text === '' ? given[name] : Number(text);
        if (!Number.isFinite(value)) throw new Error(`${name} must be a number`);
        values[name] = value;
    }
    return values;
}

// The mode, the detectors' settings and the verdict's thresholds of the form.
function readSettings() {
    return { mode: form.elements.mode.value, settings: readFields(defaults), assess: readFields(assessDefaults()) };
}

form.addEventListener('input', () => {
    if (hasPicture()) analyseFile();
});
// Another engine: its preset's thresholds, and the verdict again (the camera's next frame gets
// them by itself).
$('engine').addEventListener('change', () => {
    if (assessPresets === null) return;
    fillSettings(assessDefaults());
    if (hasPicture()) analyseFile();
});
// The defaults of the detectors and of the chosen engine's preset.
$('reset').addEventListener('click', () => {
    fillSettings(defaults);
    fillSettings(assessDefaults());
    form.elements.mode.value = 'all';
    if (hasPicture()) analyseFile();
});

// ---- jobs -----------------------------------------------------------------------------------

function send(bitmap) {
    let options;
    try {
        options = readSettings();
    } catch (error) {
        bitmap.close();
        showMessage(`Settings: ${error.message}.`);
        return false;
    }
    busy = true;
    jobId += 1;
    worker.postMessage({ id: jobId, bitmap, ...options }, [bitmap]);
    return true;
}

async function analyseFile() {
    if (busy) {
        rerun = true;
        return;
    }
    rerun = false;
    setState('busy');
    send(await createImageBitmap(picture));
}

worker.onmessage = ({ data: message }) => {
    if (message.type === 'ready') {
        defaults = message.defaults;
        assessPresets = message.assessPresets;
        fillSettings(defaults);
        fillSettings(assessDefaults());
        setState('idle');
        return;
    }
    if (message.type === 'failed') {
        setState('error');
        showMessage(`The checker could not start: ${message.message}`);
        return;
    }
    busy = false;
    // A result for a picture the page has left since (the camera stopped) is dropped.
    if (message.id === jobId && message.type === 'error') {
        takePending = false;
        setState('error');
        showMessage(message.status === 1
            ? `The settings were refused: ${message.message}`
            : `The picture could not be checked: ${message.message}`);
    } else if (message.id === jobId) {
        showMessage('');
        analyses += 1;
        analysisTimes.push(performance.now());
        showResult(message);
    }
    if (hasPicture() && rerun) analyseFile();
    // A frame that came while the worker was busy need not wait for the one after it.
    grabFrame();
};

// ---- results --------------------------------------------------------------------------------

function drawOutlines(defects, findings, width, height) {
    overlay.width = width;
    overlay.height = height;
    const context = overlay.getContext('2d');
    context.clearRect(0, 0, width, height);
    // Lines of one image pixel are invisible on a large photo shown small: thicker ones there.
    const line = Math.max(1, Math.round(Math.max(width, height) / 600));
    // The findings cover whole areas: a border three lines thick, inside the rectangle, under
    // the defects' outlines.
    context.lineWidth = 3 * line;
    for (const f of findings) {
        context.strokeStyle = COLOURS[f.kind];
        const inset = 1.5 * line;
        context.strokeRect(f.x + inset, f.y + inset, Math.max(0, f.width + 1 - 2 * inset), Math.max(0, f.height + 1 - 2 * inset));
    }
    context.lineWidth = line;
    for (const d of defects) {
        context.strokeStyle = COLOURS[d.kind];
        // The rectangle's pixels x .. x + width and y .. y + height, inclusive.
        context.strokeRect(d.x + 0.5, d.y + 0.5, d.width, d.height);
        if (d.kind === 'impulse_noise') {
            // A wider ring, so that a lone speck can be found.
            const ring = 3 * line;
            context.strokeRect(d.x + 0.5 - ring, d.y + 0.5 - ring, d.width + 2 * ring, d.height + 2 * ring);
        }
    }
}

function percent(part, whole) {
    if (whole === 0) return '0 %';
    const share = (100 * part) / whole;
    return `${share < 0.1 && share > 0 ? share.toPrecision(2) : share.toFixed(1)} %`;
}

function showScores(scores, settings, pixels) {
    const variance = $('blur_variance');
    const meter = $('sharpness-meter');
    const threshold = settings.blur_threshold;
    variance.dataset.value = String(scores.blur_variance);
    if (scores.blur_variance === null || Number.isNaN(scores.blur_variance)) {
        variance.textContent = 'not checked';
        $('sharpness-fill').style.width = '0';
        meter.classList.remove('sharp');
    } else {
        const v = scores.blur_variance;
        variance.textContent = `${v.toFixed(1)} / ${threshold}`;
        // The threshold sits at a third of the bar; three times the threshold fills it.
        const fill = threshold > 0 ? Math.min(1, v / (3 * threshold)) : 1;
        $('sharpness-fill').style.width = `${(100 * fill).toFixed(1)}%`;
        meter.classList.toggle('sharp', !(v < threshold));
        meter.setAttribute('aria-valuenow', String(v));
    }
    $('ink-share').textContent = percent(scores.dark_pixels, pixels);
    $('ink-share').dataset.value = String(scores.dark_pixels);
    $('bright-share').textContent = percent(scores.bright_pixels, pixels);
    $('bright-share').dataset.value = String(scores.bright_pixels);
    const specks = $('impulse_count');
    specks.dataset.value = String(scores.impulse_count);
    specks.textContent = scores.impulse_count < 0 ? 'not checked' : String(scores.impulse_count);
}

// No scores shown: no picture has been checked.
function clearScores() {
    for (const id of ['blur_variance', 'ink-share', 'bright-share', 'impulse_count']) {
        $(id).textContent = '–';
        delete $(id).dataset.value;
    }
    $('sharpness-fill').style.width = '0';
    $('sharpness-meter').classList.remove('sharp');
    $('sharpness-meter').removeAttribute('aria-valuenow');
}

// The measures behind the verdict, in a line.
function showMeasures(verdict) {
    const line = $('measures');
    line.textContent = measuresLine(verdict);
    line.hidden = false;
}

// The score: the character accuracy the library predicts for the chosen engine.
function showExpected(verdict, engine) {
    const line = $('expected');
    const name = form.elements.engine.selectedOptions[0]?.textContent ?? engine;
    line.textContent = `Expected accuracy ${(100 * verdict.score).toFixed(0)} % when read by ${name}`;
    line.dataset.engine = engine;
    line.hidden = false;
}

function showResult({ defects, scores, verdict, width, height, ms }) {
    drawOutlines(defects, verdict.findings, width, height);
    stage.classList.remove('empty');
    const options = readSettingsQuietly();
    // The banner follows the library's verdict; the detectors' defects are told apart, below.
    const ready = verdict.ready;
    last = { defects, scores, verdict, width, height, ...options };
    setState(ready ? 'ready' : 'retake');
    showVerdict($('verdict'), $('advice'),
        { ready, reasons: verdictReasons(verdict), source, text: verdictBanner(verdict, source) },
        { labels: REASON_LABELS, colours: REASON_COLOURS });
    const found = reasonsFor({ defects, scores, settings: options.settings, width, height });
    showReasons($('found'), found, { labels: KIND_LABELS, colours: COLOURS });
    $('found-panel').hidden = found.length === 0;
    $('found-count').textContent = String(defects.length);
    $('verdict').dataset.count = String(defects.length);
    $('verdict').dataset.score = String(verdict.score);
    $('verdict').dataset.reasons = verdict.reasons.join(' ');
    showMeasures(verdict);
    showExpected(verdict, options.assess.engine);
    showScores(scores, options.settings, width * height);
    body.dataset.analyses = String(analyses);
    body.dataset.size = `${width}x${height}`;
    body.dataset.ms = ms.toFixed(1);
    if (takePending) {
        takePending = false;
        if (ready) acceptPicture();
    }
}

function readSettingsQuietly() {
    try {
        return readSettings();
    } catch {
        return { mode: form.elements.mode.value, settings: defaults, assess: assessDefaults() };
    }
}

// ---- handing the picture over ---------------------------------------------------------------

// The parent window that gets each accepted picture by postMessage: only the origin named by
// the page's ?host-origin= parameter, so that no other site that frames the page receives it.
const hostOrigin = new URLSearchParams(location.search).get('host-origin');

function describe(blob, width, height) {
    const kind = (blob.type.split('/')[1] || 'file').toUpperCase();
    const size = blob.size < 1024 * 1024 ? `${Math.max(1, Math.round(blob.size / 1024))} kB`
        : `${(blob.size / 2 ** 20).toFixed(1)} MB`;
    return `${kind}, ${size}, ${width} × ${height} pixels`;
}

function canvasBlob() {
    return new Promise((resolve, reject) => {
        picture.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('the frame could not be encoded'))),
            'image/jpeg', CAPTURE_QUALITY);
    });
}

/**
 * Hands the shown picture, which is ready, to the app: a cancelable ACCEPT_EVENT on document
 * whose detail is {blob, name, source, width, height, verdict, defects, scores, mode, settings,
 * assessSettings} (the
 * file as it was chosen, or the camera's frame as a JPEG), and the same detail posted to the
 * parent window when the page is framed with ?host-origin=. Unless a listener cancels the
 * event, the page says what was handed over.
 */
async function acceptPicture() {
    if (body.dataset.state !== 'ready' || last === null) return;
    const blob = source === 'file' ? chosenFile : await canvasBlob();
    const name = source === 'file' ? chosenFile.name : `capture-${new Date().toISOString().replace(/[:.]/g, '-')}.jpg`;
    const detail = {
        blob, name, source: source === 'file' ? 'file' : 'camera', width: last.width, height: last.height,
        verdict: last.verdict, defects: last.defects, scores: last.scores, mode: last.mode, settings: last.settings,
        assessSettings: last.assess,
    };
    const event = new CustomEvent(ACCEPT_EVENT, { detail, cancelable: true });
    document.dispatchEvent(event);
    if (hostOrigin && window.parent !== window) {
        try {
            window.parent.postMessage({ type: ACCEPT_EVENT, ...detail }, hostOrigin);
        } catch {
            showMessage(`The picture was not sent to the framing page: its host-origin "${hostOrigin}" is not an origin (such as https://app.example).`);
        }
    }
    accepted += 1;
    body.dataset.accepted = String(accepted);
    const note = $('accepted');
    note.hidden = event.defaultPrevented;
    note.textContent = `Accepted "${name}" (${describe(blob, last.width, last.height)}). ` +
        `An app that embeds this page receives it with the ${ACCEPT_EVENT} event.`;
}

$('accept').addEventListener('click', () => {
    if (body.dataset.state !== 'ready') return;
    if (source !== 'camera') {
        acceptPicture();
        return;
    }
    // The frame on the screen now becomes the picture; it is checked once more as a still,
    // and handed over when that check finds it ready.
    picture.width = video.videoWidth;
    picture.height = video.videoHeight;
    picture.getContext('2d').drawImage(video, 0, 0);
    stopCamera();
    source = 'still';
    picture.hidden = false;
    video.hidden = true;
    takePending = true;
    analyseFile();
});

// ---- files ----------------------------------------------------------------------------------

function megapixels(width, height) {
    return (width * height / 1e6).toFixed(1);
}

function tooLarge(name, width, height) {
    return `"${name}" is ${width} × ${height} pixels (${megapixels(width, height)} megapixels); ` +
        `this page checks pictures of up to ${MAX_PIXELS / 1e6} megapixels. Scale it down and try again.`;
}

// A new picture: nothing of the last one's judgement stays (its verdict, advice, outlines and
// the accept button), whether the new one can be read or not. A live camera keeps running.
function forgetPicture() {
    showMessage('');
    if (source === 'camera') return;
    jobId += 1;  // a result still due for the previous picture is not shown
    takePending = false;
    last = null;
    chosenFile = null;
    source = 'none';
    setState('idle');
    const verdict = $('verdict');
    verdict.textContent = 'Waiting for a picture';
    for (const key of ['count', 'score', 'reasons']) delete verdict.dataset[key];
    for (const id of ['advice', 'found', 'found-panel', 'measures', 'expected', 'accepted']) $(id).hidden = true;
    $('advice').replaceChildren();
    $('found').replaceChildren();
    clearScores();
    overlay.getContext('2d').clearRect(0, 0, overlay.width, overlay.height);
    picture.hidden = true;
    stage.classList.add('empty');
    delete body.dataset.file;
}

async function openFile(file) {
    if (defaults === null) return;
    forgetPicture();
    if (file.size > MAX_FILE_BYTES) {
        showMessage(`"${file.name}" is ${(file.size / 2 ** 20).toFixed(0)} MB; this page takes files of up to ${MAX_FILE_BYTES / 2 ** 20} MB.`);
        return;
    }
    const head = new Uint8Array(await file.slice(0, 65536).arrayBuffer());
    const unreadable = unreadableFormat(head);
    if (unreadable !== null) {
        showMessage(`"${file.name}" ${unreadable}`);
        return;
    }
    const header = imageHeader(head);
    if (header === null && !file.type.startsWith('image/')) {
        showMessage(`"${file.name}" is not a picture. Choose a PNG, JPEG, WebP, GIF or BMP file.`);
        return;
    }
    if (header !== null && header.width === null) {
        showMessage(`"${file.name}" could not be read: it looks like a ${header.format.toUpperCase()} file, but its header is damaged.`);
        return;
    }
    if (header !== null && header.width * header.height > MAX_PIXELS) {
        showMessage(tooLarge(file.name, header.width, header.height));
        return;
    }
    let bitmap;
    try {
        bitmap = await createImageBitmap(file, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    } catch {
        showMessage(`"${file.name}" could not be read: the file is damaged or its format is not supported.`);
        return;
    }
    if (bitmap.width * bitmap.height > MAX_PIXELS) {
        bitmap.close();
        showMessage(tooLarge(file.name, bitmap.width, bitmap.height));
        return;
    }
    stopCamera();
    source = 'file';
    chosenFile = file;
    $('accepted').hidden = true;
    picture.width = bitmap.width;
    picture.height = bitmap.height;
    const context = picture.getContext('2d');
    context.fillStyle = '#fff';
    context.fillRect(0, 0, bitmap.width, bitmap.height);
    context.drawImage(bitmap, 0, 0);
    bitmap.close();
    picture.hidden = false;
    video.hidden = true;
    body.dataset.file = file.name;
    jobId += 1;  // a result still due for the previous picture is not shown on this one
    await analyseFile();
}

$('file').addEventListener('change', (event) => {
    const [file] = event.target.files;
    event.target.value = '';
    if (file) openFile(file);
});

const drop = $('drop');
let dragDepth = 0;
window.addEventListener('dragenter', (event) => {
    if (!event.dataTransfer.types.includes('Files')) return;
    dragDepth += 1;
    drop.hidden = false;
});
window.addEventListener('dragleave', () => {
    dragDepth = Math.max(0, dragDepth - 1);
    if (dragDepth === 0) drop.hidden = true;
});
window.addEventListener('dragover', (event) => event.preventDefault());
window.addEventListener('drop', (event) => {
    event.preventDefault();
    dragDepth = 0;
    drop.hidden = true;
    const [file] = event.dataTransfer.files;
    if (file) openFile(file);
});

// ---- camera ---------------------------------------------------------------------------------

function countRates(now) {
    frameTimes.push(now);
    while (frameTimes[0] < now - 1000) frameTimes.shift();
    while (analysisTimes.length && analysisTimes[0] < now - 1000) analysisTimes.shift();
    const rates = $('rates');
    rates.dataset.previewFps = String(frameTimes.length);
    rates.dataset.analysesPerSecond = String(analysisTimes.length);
    rates.textContent = `Preview ${frameTimes.length} frames/s · ${analysisTimes.length} checks/s`;
}

// The newest preview frame to the worker, when the worker is free and has not had that frame.
let presented = 0;
let analysed = -1;
function grabFrame() {
    if (source !== 'camera' || busy || video.videoWidth === 0 || analysed === presented) return;
    busy = true;
    analysed = presented;
    createImageBitmap(video).then((bitmap) => {
        if (source !== 'camera') {
            bitmap.close();
            busy = false;
        } else if (!send(bitmap)) {
            busy = false;
        }
    }, () => { busy = false; });
}

// Each presented preview frame: counted, and offered to the worker. The preview itself is the
// video element, which the worker's pace never holds up.
function onFrame() {
    if (source !== 'camera') return;
    presented += 1;
    countRates(performance.now());
    grabFrame();
    nextFrame();
}

function nextFrame() {
    if ('requestVideoFrameCallback' in video) video.requestVideoFrameCallback(onFrame);
    else requestAnimationFrame(onFrame);
}

async function startCamera() {
    if (defaults === null) return;
    if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
        showMessage('This browser gives the page no camera (it needs a secure page: https or localhost).');
        return;
    }
    try {
        stream = await navigator.mediaDevices.getUserMedia({
            audio: false,
            video: { facingMode: { ideal: 'environment' }, width: { ideal: 1280 }, height: { ideal: 720 }, frameRate: { ideal: 30 } },
        });
    } catch (error) {
        showMessage(error.name === 'NotAllowedError'
            ? 'The camera could not be started: permission was refused.'
            : `The camera could not be started: ${error.message || error.name}.`);
        return;
    }
    source = 'camera';
    setState('busy');
    $('accepted').hidden = true;
    frameTimes = [];
    analysisTimes = [];
    video.srcObject = stream;
    video.hidden = false;
    picture.hidden = true;
    stage.classList.remove('empty');
    $('camera').textContent = 'Stop camera';
    $('camera').classList.add('on');
    showMessage('');
    await video.play();
    nextFrame();
}

function stopCamera() {
    if (stream === null) return;
    for (const track of stream.getTracks()) track.stop();
    stream = null;
    jobId += 1;
    video.srcObject = null;
    source = 'none';
    $('camera').textContent = 'Start camera';
    $('camera').classList.remove('on');
    $('rates').textContent = '';
    overlay.getContext('2d').clearRect(0, 0, overlay.width, overlay.height);
}

$('camera').addEventListener('click', () => {
    if (stream === null) {
        startCamera();
    } else {
        stopCamera();
        video.hidden = true;
        setState('idle');
    }
});
