// The page's analysis, off the main thread: each message brings a decoded picture or camera
// frame as an ImageBitmap; the worker reads its pixels (composited onto white, as the command
// line tool reads pictures with alpha) and runs the library on them: the detectors (analyze)
// and the verdict, ready or retake (assess).
import { Engine, load, VelmoraError } from './velmora-ocr-core/index.js';

let voc = null;
let canvas = null;
let context = null;

function pixelsOf(bitmap) {
    if (canvas === null || canvas.width !== bitmap.width || canvas.height !== bitmap.height) {
        canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        context = canvas.getContext('2d', { willReadFrequently: true });
    }
    context.fillStyle = '#fff';
    context.fillRect(0, 0, bitmap.width, bitmap.height);
    context.drawImage(bitmap, 0, 0);
    return context.getImageData(0, 0, canvas.width, canvas.height);
}

self.onmessage = ({ data: job }) => {
    const started = performance.now();
    try {
        const image = pixelsOf(job.bitmap);
        const options = { mode: job.mode, settings: job.settings };
        const result = voc.analyze(image, options);
        const verdict = voc.assess(image, { settings: job.assess });
        self.postMessage({
            type: 'result', id: job.id, width: image.width, height: image.height,
            defects: result.defects, scores: result.scores, verdict, ms: performance.now() - started,
        });
    } catch (error) {
        const status = error instanceof VelmoraError ? error.status : null;
        self.postMessage({ type: 'error', id: job.id, status, message: String(error.message || error) });
    } finally {
        job.bitmap.close();
    }
};

load().then((loaded) => {
    voc = loaded;
    // Each preset's default thresholds, by its key: the page fills them in when its engine is chosen.
    const assessPresets = Object.fromEntries(Object.keys(Engine).map((key) => [key, voc.defaultAssessSettings(key)]));
    self.postMessage({ type: 'ready', defaults: voc.defaultSettings(), assessPresets });
}, (error) => {
    self.postMessage({ type: 'failed', message: String(error.message || error) });
});
