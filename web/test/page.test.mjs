// The capture page in headless Chromium, served from 127.0.0.1: every sample page through the
// file input against the native library's results, the banner following the library's verdict
// with its advice in words (and the readiness pages every front end shares), the detectors'
// advice, files the page must
// refuse, the settings, handing a ready picture to the embedding app (the event, and a framing
// page by postMessage), the fake camera with live results and the preview's frame rate, the
// phone and desktop layouts, and no request leaving the local server. Screenshots go to
// build/wasm/screenshots/.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createReadStream, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { extname, join, normalize } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { deflateSync } from 'node:zlib';

import { COLS, ROWS, drawPage, pages as readinessPages } from '../../js/test/readiness_pages.mjs';
import { floatBits, root, runNative, scratch, velmoraOcr } from '../../js/test/support.mjs';
import { verdictBanner } from '../verdict.js';

const require = createRequire(new URL('../../js/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

const site = join(root, 'build/wasm/web');
const shots = join(root, 'build/wasm/screenshots');
const TYPES = {
    '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
    '.css': 'text/css', '.wasm': 'application/wasm', '.json': 'application/json', '.png': 'image/png',
};

// A page of the app that embeds the capture page in a frame, allowed to receive its pictures.
const EMBEDDING = `<!doctype html><meta charset="utf-8"><title>host</title>
<iframe id="capture" src="index.html?host-origin=ORIGIN" allow="camera" style="width:1200px;height:900px"></iframe>
<script>
window.received = [];
window.addEventListener('message', async (event) => {
    if (event.origin !== location.origin || event.data.type !== 'velmora:accept') return;
    const bytes = new Uint8Array(await event.data.blob.arrayBuffer());
    window.received.push({ name: event.data.name, size: bytes.length, first: Array.from(bytes.subarray(0, 8)),
        defects: event.data.defects.length, source: event.data.source });
});
</script>`;

// The velmora-ocr tool's verdict on files ({ready, score, reasons, advice, without_text} and the
// findings), by base name: the native library's, for the page to match.
function toolVerdicts(paths, engine = 'tesseract') {
    const lines = execFileSync(velmoraOcr, ['check', '--jsonl', '--engine', engine, ...paths], { encoding: 'utf8' }).trim().split('\n');
    return Object.fromEntries(lines.map((line) => JSON.parse(line)).map((p) =>
        [p.path.split('/').pop(), { ...p.verdict, findings: p.findings, measures: p.measures }]));
}

// A gray page as a PNG file (the browser reads no PGM).
const CRC = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});
function pngOf({ data, width, height }) {
    const chunk = (type, body) => {
        const head = Buffer.alloc(8);
        head.writeUInt32BE(body.length, 0);
        head.write(type, 4, 'latin1');
        let crc = 0xffffffff;
        for (const byte of Buffer.concat([head.subarray(4), body])) crc = CRC[(crc ^ byte) & 255] ^ (crc >>> 8);
        const tail = Buffer.alloc(4);
        tail.writeUInt32BE((crc ^ 0xffffffff) >>> 0, 0);
        return Buffer.concat([head, body, tail]);
    };
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header[8] = 8;  // 8 bits, gray
    const rows = Buffer.alloc((width + 1) * height);
    for (let y = 0; y < height; y += 1) Buffer.from(data.subarray(y * width, (y + 1) * width)).copy(rows, y * (width + 1) + 1);
    return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
        chunk('IHDR', header), chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

let server;
let origin;
let browser;
const requests = [];

function serve() {
    return new Promise((resolve) => {
        server = createServer((request, response) => {
            const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
            if (path === '/embedding.html') {
                response.writeHead(200, { 'content-type': TYPES['.html'] }).end(EMBEDDING.replace('ORIGIN', origin));
                return;
            }
            const file = join(site, path.endsWith('/') ? `${path}index.html` : path);
            if (!file.startsWith(site) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
                response.writeHead(404).end();
                return;
            }
            response.writeHead(200, { 'content-type': TYPES[extname(file)] || 'application/octet-stream' });
            createReadStream(file).pipe(response);
        });
        server.listen(0, '127.0.0.1', () => {
            origin = `http://127.0.0.1:${server.address().port}`;
            resolve();
        });
    });
}

async function openPage(viewport = { width: 1280, height: 900 }) {
    const page = await browser.newPage();
    await page.setViewport(viewport);
    page.on('request', (request) => requests.push(request.url()));
    page.on('pageerror', (error) => assert.fail(`error on the page: ${error.message}`));
    await page.goto(`${origin}/index.html`);
    await page.waitForSelector('body[data-state=idle]', { timeout: 20000 });
    return page;
}

// Sends a file through the file input and waits for the analysis it starts, or for a message.
async function pick(page, path) {
    const counts = () => [Number(document.body.dataset.analyses || 0), Number(document.body.dataset.messages || 0)];
    const [analyses, messages] = await page.evaluate(counts);
    const input = await page.$('#file');
    await input.uploadFile(path);
    await page.waitForFunction((a, m) => Number(document.body.dataset.analyses || 0) > a ||
        Number(document.body.dataset.messages || 0) > m, { timeout: 20000 }, analyses, messages);
    return shown(page);
}

const CODES = { impulse_noise: 1, dark_region: 2, blur: 3, bright_region: 4 };
// The page lists its reasons blur first, then dark, bright and specks, each kind's rectangles in
// the library's order: the native records in that order.
const PAGE_ORDER = [3, 2, 4, 1];
const record = (d) => [d.x, d.y, d.width, d.height, CODES[d.kind]];
function inPageOrder(records) {
    return PAGE_ORDER.flatMap((code) => records.filter((r) => r[4] === code));
}

// What the page shows: the verdict, the advice and the rectangles under it, the scores, the
// message, and the headings with their text.
function shown(page) {
    return page.evaluate(() => ({
        scores: {
            blur_variance: document.getElementById('blur_variance').dataset.value,
            impulse_count: document.getElementById('impulse_count').dataset.value,
            dark_pixels: document.getElementById('ink-share').dataset.value,
            bright_pixels: document.getElementById('bright-share').dataset.value,
            text: [...document.querySelectorAll('.score .value')].map((e) => e.textContent),
        },
        state: document.body.dataset.state,
        size: document.body.dataset.size,
        verdict: document.getElementById('verdict').textContent,
        // The detectors' defects, listed under their reasons below the verdict.
        defects: [...document.querySelectorAll('#found li[data-kind]')].map((li) => ({
            kind: li.dataset.kind, x: Number(li.dataset.x),
            y: Number(li.dataset.y), width: Number(li.dataset.width), height: Number(li.dataset.height),
        })),
        // The verdict's reasons, in the library's words, and the findings listed under them.
        advice: document.getElementById('advice').hidden ? null
            : [...document.querySelectorAll('#advice > li')].map((li) => ({
                key: li.dataset.key, sentence: li.querySelector('.sentence').textContent,
            })),
        findings: [...document.querySelectorAll('#advice li[data-kind]')].map((li) => ({
            reason: li.dataset.kind, x: Number(li.dataset.x),
            y: Number(li.dataset.y), width: Number(li.dataset.width), height: Number(li.dataset.height),
        })),
        found: document.getElementById('found-panel').hidden ? null
            : [...document.querySelectorAll('#found > li')].map((li) => ({
                key: li.dataset.key, sentence: li.querySelector('.sentence').textContent,
            })),
        measures: document.getElementById('measures').textContent,
        // Every heading, summary and list the reader sees, with its text: none may be empty.
        frames: [...document.querySelectorAll('h1, h2, h3, summary, ul, ol')]
            .filter((e) => e.getClientRects().length > 0)
            .map((e) => ({ tag: e.tagName, id: e.id, text: e.textContent.trim() })),
        accept: { disabled: document.getElementById('accept').disabled, label: document.getElementById('accept').textContent },
        count: Number(document.getElementById('verdict').dataset.count),
        message: document.getElementById('message').hidden ? '' : document.getElementById('message').textContent,
    }));
}

// The camera films the clean readiness page: a Y4M file of it (gray, so the chroma planes are
// neutral), which the fake device plays in a loop at 30 frames per second.
function cameraFile() {
    const { data } = drawPage('clean');
    const chroma = Buffer.alloc((COLS / 2) * (ROWS / 2) * 2, 128);
    const path = join(scratch(), 'camera.y4m');
    writeFileSync(path, Buffer.concat([Buffer.from(`YUV4MPEG2 W${COLS} H${ROWS} F30:1 Ip A1:1 C420jpeg\nFRAME\n`),
        Buffer.from(data), chroma]));
    return path;
}

before(async () => {
    await serve();
    browser = await puppeteer.launch({
        executablePath: process.env.VELMORA_CHROMIUM || '/usr/bin/chromium',
        headless: true,
        args: [
            // Chromium's sandbox cannot start as root; an ordinary user keeps it.
            ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
            // 30 frames per second, so that the preview has room above the 15 it must keep.
            '--use-fake-device-for-media-stream=fps=30',
            `--use-file-for-fake-video-capture=${cameraFile()}`,
            '--use-fake-ui-for-media-stream',
            '--autoplay-policy=no-user-gesture-required',
        ],
    });
    mkdirSync(shots, { recursive: true });
});

after(async () => {
    await browser?.close();
    server?.close();
});

// The scores the page shows equal the native ones: the variance as the same float.
function assertScores(seen, want, what) {
    assert.equal(floatBits(Number(seen.blur_variance)), want.blur_variance_bits, what);
    assert.equal(Number(seen.impulse_count), want.impulse_count, what);
    assert.equal(Number(seen.dark_pixels), want.dark_pixels, what);
    assert.equal(Number(seen.bright_pixels), want.bright_pixels, what);
}

// No heading, summary or list is shown without text (a clean page has no empty defect list).
function assertNoEmptyFrames(seen, what) {
    const empty = seen.frames.filter((f) => f.text === '');
    assert.deepEqual(empty, [], `${what}: empty ${empty.map((f) => f.tag + '#' + f.id).join(', ')}`);
}

// Sets form fields as a user types them, one input event each, and waits for the analysis.
async function setFields(page, fields) {
    const before = await page.evaluate(() => Number(document.body.dataset.analyses || 0));
    await page.evaluate((values) => {
        const form = document.getElementById('settings');
        for (const [name, value] of Object.entries(values)) {
            form.elements[name].value = String(value);
            form.elements[name].dispatchEvent(new Event('input', { bubbles: true }));
        }
    }, fields);
    await page.waitForFunction((n) => Number(document.body.dataset.analyses || 0) > n ||
        !document.getElementById('message').hidden, { timeout: 20000 }, before);
    return shown(page);
}

describe('files', () => {
    const samples = readdirSync(join(root, 'samples')).filter((f) => f.endsWith('.png')).sort();
    const tuned = { mode: 101, settings: { dark_block: 10, blur_threshold: 5000, bright_threshold: 200 } };
    let native;
    let nativeTuned;
    let nativeNoise;
    let verdicts;

    before(() => {
        verdicts = toolVerdicts(samples.map((f) => join(root, 'samples', f)));
        const dir = scratch();
        const decoded = runNative({
            decode: samples.map((f, i) => ({ png: join(root, 'samples', f), raw: join(dir, `${i}.raw`) })),
        }, dir).decoded;
        const shape = (i) => ({ raw: join(dir, `${i}.raw`), ...decoded[i] });
        const border = samples.indexOf('dark-border.png');
        const results = runNative({
            cases: [
                ...samples.map((f, i) => ({ op: 'analyze', mode: 101, settings: null, ...shape(i) })),
                { op: 'analyze', ...tuned, ...shape(border) },
                { op: 'analyze', mode: 1, settings: null, ...shape(samples.indexOf('noise.png')) },
            ],
        }, dir).results;
        native = results.slice(0, samples.length);
        [nativeTuned, nativeNoise] = results.slice(samples.length);
    });

    test('each sample page shows the native verdict, defects, outlined, and scores', async () => {
        const page = await openPage();
        for (const [i, name] of samples.entries()) {
            const seen = await pick(page, join(root, 'samples', name));
            const verdict = verdicts[name];
            assert.equal(seen.message, '', name);
            assert.deepEqual(seen.defects.map(record), inPageOrder(native[i].records), name);
            assertScores(seen.scores, native[i].scores, name);
            assert.equal(seen.count, native[i].records.length, name);
            // The banner follows the library's verdict, its reasons in the library's words; the
            // button only for a ready page.
            assert.equal(seen.state, verdict.ready ? 'ready' : 'retake', name);
            assert.equal(seen.verdict, verdictBanner(verdict, 'file'), name);
            assert.deepEqual((seen.advice || []).map((a) => [a.key, a.sentence]),
                verdict.reasons.map((key, k) => [key, verdict.advice[k]]), name);
            assert.equal(seen.accept.disabled, !verdict.ready, name);
            assertNoEmptyFrames(seen, name);
            // The detectors' defects: one reason per kind found, in the page's order.
            const kinds = PAGE_ORDER.filter((code) => native[i].records.some((r) => r[4] === code));
            assert.deepEqual((seen.found || []).map((a) => CODES[a.key]), kinds, name);
            if (name === 'clean.png') {
                assert.equal(seen.verdict, 'Ready to upload');
                assert.equal(seen.advice, null);
                assert.equal(seen.found, null);
                // The docs quote the banner as the page shows it.
                assert.ok(readFileSync(join(root, 'docs/javascript.md'), 'utf8').includes(`"${seen.verdict}"`),
                    'docs/javascript.md quotes the banner');
                await page.screenshot({ path: join(shots, 'file-clean.png'), fullPage: true });
            }
            if (name === 'noise.png') await page.screenshot({ path: join(shots, 'file-noise.png'), fullPage: true });
        }
        // An outline in the tool's colour where the dark band is: cyan pixels on the overlay.
        await pick(page, join(root, 'samples', 'dark-border.png'));
        const cyan = await page.evaluate(() => {
            const overlay = document.getElementById('overlay');
            const pixels = overlay.getContext('2d').getImageData(0, 0, overlay.width, overlay.height).data;
            let n = 0;
            for (let i = 0; i < pixels.length; i += 4) if (pixels[i] === 0 && pixels[i + 1] === 200 && pixels[i + 2] === 255) n += 1;
            return n;
        });
        assert.ok(cyan > 100, `${cyan} cyan outline pixels`);
        await page.close();
    });

    test('the settings change the checks as the native library\'s do; refused ones get a message', async () => {
        const page = await openPage();
        await pick(page, join(root, 'samples', 'noise.png'));
        const noise = await setFields(page, { mode: 'noise' });
        assert.deepEqual(noise.defects.map(record), inPageOrder(nativeNoise.records));
        assert.equal(noise.scores.blur_variance, 'null');  // blur did not run
        await setFields(page, { mode: 'all' });

        await pick(page, join(root, 'samples', 'dark-border.png'));
        const seen = await setFields(page, tuned.settings);
        assert.equal(seen.message, '');
        assert.deepEqual(seen.defects.map(record), inPageOrder(nativeTuned.records));
        assertScores(seen.scores, nativeTuned.scores, 'tuned');
        await page.evaluate(() => { document.getElementById('settings-panel').open = true; });
        await page.screenshot({ path: join(shots, 'settings.png'), fullPage: true });

        const refused = await setFields(page, { dark_block: 0 });
        assert.match(refused.message, /^The settings were refused: cannot analyze a 400 x 300 image of 4 channels: invalid argument/);
        await page.click('#reset');
        await page.waitForFunction(() => document.getElementById('message').hidden);
        const back = await shown(page);
        assert.deepEqual(back.defects.map(record), inPageOrder(native[samples.indexOf('dark-border.png')].records));
        await page.close();
    });

    test('each kind of defect is told in words, with where it is and what to do', async () => {
        const page = await openPage();
        const cases = [
            ['dark-border.png', 'dark_region', /^A dark area along the left edge \(\d+ % of the picture\): .*crop off any dark border\.$/],
            ['noise.png', 'impulse_noise', /^12 specks of noise across the picture: dust on the scanner glass/],
            ['blurred.png', 'blur', /^The picture looks out of focus \(blur variance 12, 150 is needed\)\. Hold the camera steady/],
            ['bright-patch.png', 'bright_region', /^A washed-out area (at|on|in) [a-z ]+ \(\d+ % of the picture\): glare/],
        ];
        for (const [name, key, sentence] of cases) {
            const seen = await pick(page, join(root, 'samples', name));
            const reason = seen.found.find((a) => a.key === key);
            assert.ok(reason, `${name}: ${JSON.stringify(seen.found)}`);
            assert.match(reason.sentence, sentence, name);
            if (name === 'blurred.png') {
                // The detector's measure and the verdict's go by their own names.
                const label = await page.$eval('#blur_variance', (e) => e.closest('.score').querySelector('.name').textContent);
                assert.equal(label, 'Blur variance');
                assert.ok(seen.advice.some((a) => a.key === 'blurred' && /\(sharpness \d/.test(a.sentence)),
                    JSON.stringify(seen.advice));
            }
            // The rectangles stay available, folded under their reason.
            const folded = await page.$eval(`#found > li[data-key=${key}] details`, (d) => ({
                open: d.open, summary: d.querySelector('summary').textContent, items: d.querySelectorAll('li[data-kind]').length,
            }));
            assert.equal(folded.open, false);
            assert.equal(folded.summary, `Where: ${folded.items} rectangle${folded.items === 1 ? '' : 's'}`);
        }
        // The specks' rectangles unfolded, for the screenshot.
        await pick(page, join(root, 'samples', 'noise.png'));
        await page.$eval('#found-panel', (d) => { d.open = true; });
        await page.$eval('#found details', (d) => { d.open = true; });
        await page.screenshot({ path: join(shots, 'advice-open.png'), fullPage: true });
        await page.close();
    });

    test('a ready picture goes to the app: the event with the file and its results, the button only when ready', async () => {
        const page = await openPage();
        await page.evaluate(() => {
            window.accepted = [];
            document.addEventListener('velmora:accept', async (event) => {
                event.preventDefault();
                const { blob, ...rest } = event.detail;
                const bytes = new Uint8Array(await blob.arrayBuffer());
                window.accepted.push({ ...rest, size: bytes.length, sum: bytes.reduce((a, b) => (a * 31 + b) >>> 0, 7), type: blob.type });
            });
        });
        // A page to retake (blurred): no button.
        const defective = await pick(page, join(root, 'samples', 'blurred.png'));
        assert.equal(defective.state, 'retake');
        assert.equal(defective.accept.disabled, true);
        await page.click('#accept');  // disabled: nothing happens
        const seen = await pick(page, join(root, 'samples', 'clean.png'));
        assert.deepEqual(seen.accept, { disabled: false, label: 'Use this picture' });
        await page.click('#accept');
        await page.waitForFunction(() => window.accepted.length > 0);
        const [got] = await page.evaluate(() => window.accepted);
        const bytes = readFileSync(join(root, 'samples', 'clean.png'));
        assert.equal(got.name, 'clean.png');
        assert.equal(got.source, 'file');
        assert.equal(got.type, 'image/png');
        assert.equal(got.size, bytes.length);
        assert.equal(got.sum, bytes.reduce((a, b) => (a * 31 + b) >>> 0, 7));
        assert.deepEqual([got.width, got.height, got.defects, got.mode], [400, 300, [], 'all']);
        assert.deepEqual([got.verdict.ready, got.verdict.reasons], [true, []]);
        assert.equal(got.assessSettings.max_skew_degrees, await page.evaluate(() =>
            Number(document.getElementById('settings').elements.max_skew_degrees.value)));
        assert.equal(floatBits(got.scores.blur_variance), native[samples.indexOf('clean.png')].scores.blur_variance_bits);
        assert.equal(got.settings.blur_threshold, 150);
        // The listener took it: the page adds no note of its own.
        assert.equal(await page.$eval('#accepted', (e) => e.hidden), true);
        await page.close();

        // With no listener, the page says what it handed over.
        const alone = await openPage();
        await pick(alone, join(root, 'samples', 'clean.png'));
        await alone.click('#accept');
        await alone.waitForFunction(() => !document.getElementById('accepted').hidden);
        assert.match(await alone.$eval('#accepted', (e) => e.textContent),
            /^Accepted "clean\.png" \(PNG, \d+ kB, 400 × 300 pixels\)\. An app that embeds this page receives it with the velmora:accept event\.$/);
        await alone.close();
    });

    test('a page that frames the capture page with ?host-origin= gets the accepted picture by postMessage', async () => {
        const page = await browser.newPage();
        page.on('pageerror', (error) => assert.fail(`error on the page: ${error.message}`));
        await page.goto(`${origin}/embedding.html`);
        const frame = await (await page.waitForSelector('#capture')).contentFrame();
        await frame.waitForSelector('body[data-state=idle]', { timeout: 20000 });
        const input = await frame.$('#file');
        await input.uploadFile(join(root, 'samples', 'clean.png'));
        await frame.waitForSelector('body[data-state=ready]', { timeout: 20000 });
        await frame.click('#accept');
        await page.waitForFunction(() => window.received.length > 0, { timeout: 20000 });
        const [got] = await page.evaluate(() => window.received);
        assert.deepEqual(got, {
            name: 'clean.png', size: statSync(join(root, 'samples', 'clean.png')).size,
            first: [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], defects: 0, source: 'file',
        });
        await page.close();
    });

    test('a dropped picture is checked like a picked one', async () => {
        const page = await openPage();
        const bytes = readFileSync(join(root, 'samples', 'dark-border.png')).toString('base64');
        await page.evaluate((data) => {
            const file = new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], 'dropped.png', { type: 'image/png' });
            const transfer = new DataTransfer();
            transfer.items.add(file);
            for (const type of ['dragenter', 'dragover', 'drop']) {
                document.body.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
            }
        }, bytes);
        await page.waitForFunction(() => document.body.dataset.file === 'dropped.png' && Number(document.body.dataset.analyses) > 0);
        const seen = await shown(page);
        assert.deepEqual(seen.defects.map(record), inPageOrder(native[samples.indexOf('dark-border.png')].records));
        assert.equal(await page.$eval('#drop', (e) => e.hidden), true);
        await page.close();
    });

    test('a file that is not a picture, one browsers cannot read (TIFF, PDF, HEIC), a damaged one and a huge one get a message; the page keeps working', async () => {
        const dir = scratch();
        const text = join(dir, 'notes.txt');
        writeFileSync(text, 'not a picture\n');
        const png = readFileSync(join(root, 'samples', 'clean.png'));
        const damaged = join(dir, 'damaged.png');
        writeFileSync(damaged, Buffer.concat([png.subarray(0, 40), Buffer.alloc(200, 7)]));
        // A valid PNG header of 10000 x 8000 pixels: refused from its header, never decoded.
        const huge = join(dir, 'huge.png');
        const header = Buffer.from(png.subarray(0, 33));
        header.writeUInt32BE(10000, 16);
        header.writeUInt32BE(8000, 20);
        writeFileSync(huge, header);

        // A HEIC photo's first bytes: a file type box of the brand heic.
        const heic = join(dir, 'IMG_0001.HEIC');
        writeFileSync(heic, Buffer.concat([Buffer.from([0, 0, 0, 0x18]), Buffer.from('ftypheic\0\0\0\0mif1heic'), Buffer.alloc(64)]));

        const page = await openPage();
        const cases = [
            [text, /"notes\.txt" is not a picture/],
            [join(root, 'samples', 'scan.tif'), /^"scan\.tif" is a TIFF file, which browsers cannot decode, so this page cannot check it\. Save it as PNG or JPEG .* velmora-ocr tool, which reads TIFF/],
            [join(root, 'samples', 'letter.pdf'), /^"letter\.pdf" is a PDF document, not a picture: .*Export the page as a PNG or JPEG picture .* velmora-ocr tool/],
            [heic, /^"IMG_0001\.HEIC" is a HEIC\/HEIF photo, which this browser cannot decode\. Set the camera to save JPEG/],
            [damaged, /"damaged\.png" could not be read: the file is damaged/],
            [huge, /"huge\.png" is 10000 × 8000 pixels \(80\.0 megapixels\); this page checks pictures of up to 50 megapixels/],
        ];
        for (const [path, message] of cases) {
            const seen = await pick(page, path);
            assert.match(seen.message, message);
            const ok = await pick(page, join(root, 'samples', 'noise.png'));
            assert.equal(ok.message, '');
            assert.equal(ok.state, verdicts['noise.png'].ready ? 'ready' : 'retake');
        }
        await page.close();
    });
});

describe('a new picture', () => {
    test('forgets the last verdict, banner and accept button, an unreadable one included', async () => {
        const page = await openPage();
        await page.evaluate(() => {
            window.accepted = 0;
            document.addEventListener('velmora:accept', (event) => { event.preventDefault(); window.accepted += 1; });
        });
        const ready = await pick(page, join(root, 'samples', 'clean.png'));
        assert.equal(ready.state, 'ready');
        assert.equal(ready.accept.disabled, false);
        assert.notEqual(ready.verdict, 'Waiting for a picture');
        const refused = await pick(page, join(root, 'samples', 'scan.tif'));
        assert.match(refused.message, /^"scan\.tif" is a TIFF file/);
        assert.deepEqual([refused.state, refused.verdict, refused.advice, refused.found, refused.accept.disabled],
            ['idle', 'Waiting for a picture', null, null, true]);
        assert.equal(await page.$eval('#picture', (e) => e.hidden), true, 'the last picture is not shown');
        assert.deepEqual(refused.scores.text, ['–', '–', '–', '–'], 'nor its scores');
        await page.click('#accept');  // disabled: the last picture is not handed over
        await page.screenshot({ path: join(shots, 'unreadable-after-ready.png'), fullPage: true });
        assert.equal(await page.evaluate(() => window.accepted), 0);
        // After a retake, the same.
        assert.equal((await pick(page, join(root, 'samples', 'blurred.png'))).state, 'retake');
        const again = await pick(page, join(root, 'samples', 'letter.pdf'));
        assert.deepEqual([again.state, again.verdict, again.advice], ['idle', 'Waiting for a picture', null]);
        await page.close();
    });

    test('without JavaScript, the page says what it needs', async () => {
        const page = await browser.newPage();
        await page.setJavaScriptEnabled(false);
        await page.goto(`${origin}/index.html`);
        const note = await page.$eval('noscript', (e) => e.textContent);
        assert.match(note, /needs JavaScript/);
        await page.screenshot({ path: join(shots, 'no-javascript.png') });
        await page.close();
    });
});

describe('the verdict on the readiness pages', () => {
    const files = {};
    let verdicts;

    before(() => {
        const dir = scratch();
        for (const name of Object.keys(readinessPages)) {
            files[name] = join(dir, `${name}.png`);
            writeFileSync(files[name], pngOf(drawPage(name)));
        }
        verdicts = toolVerdicts(Object.values(files));
    });

    test('the banner follows the verdict and says what to do; the reasons are the library\'s; the glare is outlined', async () => {
        const page = await openPage();
        const banners = {
            clean: /^Ready to upload$/,
            skewed: /^Take the picture again: hold the phone parallel to the page$/,
            glare: /^Take the picture again: (.*, )?avoid the glare/,
            white: /^Ready to upload$/,
            blank: /^Ready to upload \(no text found on the page\)$/,
        };
        for (const name of Object.keys(readinessPages)) {
            const seen = await pick(page, files[name]);
            const verdict = verdicts[`${name}.png`];
            assert.equal(seen.size, `${COLS}x${ROWS}`);
            assert.match(seen.verdict, banners[name], name);
            assert.equal(seen.verdict, verdictBanner(verdict, 'file'), name);
            assert.deepEqual((seen.advice || []).map((a) => a.sentence), verdict.advice, name);
            assert.equal(seen.accept.disabled, !verdict.ready, name);
            assertNoEmptyFrames(seen, name);
            if (name === 'clean') {
                // The measures line shows the library's; the characters are 14 px high.
                const m = verdict.measures;
                assert.equal(m.faint_text_share, 0);
                assert.equal(seen.measures, `Text ${m.text_height_px.toFixed(1)} px high, tilted ` +
                    `${Math.abs(m.skew_degrees).toFixed(1)}°, contrast ${Math.round(m.contrast)} (${m.text_components} characters)`);
                assert.ok(Math.abs(m.text_height_px - 14) <= 14 * 0.15, String(m.text_height_px));
            }
            if (name === 'blank') assert.equal(seen.measures, 'No text found on the page');
            if (name === 'skewed') {
                assert.match(seen.advice[0].sentence, /tilted 6/);
                await page.screenshot({ path: join(shots, 'verdict-skewed.png'), fullPage: true });
            }
            if (name === 'glare') {
                // The glare's rectangle under its reason, and its border in magenta on the picture.
                assert.deepEqual(seen.findings, verdict.findings.filter((f) => f.kind === 'glare')
                    .map(({ x, y, width, height }) => ({ reason: 'glare', x, y, width, height })));
                const magenta = await page.evaluate(() => {
                    const overlay = document.getElementById('overlay');
                    const pixels = overlay.getContext('2d').getImageData(0, 0, overlay.width, overlay.height).data;
                    let n = 0;
                    for (let i = 0; i < pixels.length; i += 4) if (pixels[i] === 220 && pixels[i + 1] === 0 && pixels[i + 2] === 220) n += 1;
                    return n;
                });
                assert.ok(magenta > 1000, `${magenta} magenta pixels`);
                await page.$eval('#advice li[data-key=glare] details', (d) => { d.open = true; });
                await page.screenshot({ path: join(shots, 'verdict-glare.png'), fullPage: true });
            }
        }
        await page.close();
        const phone = await openPage({ width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
        await pick(phone, files.skewed);
        await phone.screenshot({ path: join(shots, 'phone-verdict-skewed.png'), fullPage: true });
        await phone.close();
    });

    test('the engine chooser: the deep preset\'s verdict, advice, thresholds and expected accuracy, and back', async () => {
        const page = await openPage();
        const deep = toolVerdicts([files.skewed], 'deep')['skewed.png'];
        const tesseract = verdicts['skewed.png'];
        assert.notEqual(deep.score, tesseract.score, 'the page tells the presets apart');
        const engineOf = (p) => p.evaluate(() => ({
            score: Number(document.getElementById('verdict').dataset.score),
            expected: document.getElementById('expected').textContent,
            engine: document.getElementById('expected').dataset.engine,
            minExpected: Number(document.getElementById('settings').elements.min_expected_accuracy.value),
            maxSkew: Number(document.getElementById('settings').elements.max_skew_degrees.value),
        }));
        const choose = async (key) => {
            const before = await page.evaluate(() => Number(document.body.dataset.analyses || 0));
            await page.select('#engine', key);
            await page.waitForFunction((n) => Number(document.body.dataset.analyses || 0) > n, { timeout: 20000 }, before);
            return { ...(await shown(page)), ...(await engineOf(page)) };
        };
        await pick(page, files.skewed);
        const first = await engineOf(page);
        assert.equal(first.score, tesseract.score);
        assert.equal(first.engine, 'tesseract');
        assert.equal(first.expected, `Expected accuracy ${(100 * tesseract.score).toFixed(0)} % when read by Tesseract (a classic engine)`);
        const seen = await choose('deep');
        assert.equal(seen.score, deep.score, 'the deep prediction, bit for bit the native one');
        assert.equal(seen.verdict, verdictBanner(deep, 'file'));
        assert.deepEqual((seen.advice || []).map((a) => a.sentence), deep.advice);
        assert.equal(seen.accept.disabled, !deep.ready);
        assert.equal(seen.engine, 'deep');
        assert.match(seen.expected, /^Expected accuracy \d+ % when read by a deep engine \(PP-OCR class\)$/);
        // The form shows the deep preset's thresholds, as the native library has them.
        const presetOf = (engine) => JSON.parse(execFileSync(velmoraOcr, ['check', '--json', '--summary', '--engine', engine,
            files.skewed], { encoding: 'utf8' })).assess_settings;
        // Each field shows the shortest decimal of the library's single-precision value.
        const deepPreset = presetOf('deep');
        assert.equal(Math.fround(seen.minExpected), Math.fround(deepPreset.min_expected_accuracy));
        assert.equal(Math.fround(seen.maxSkew), Math.fround(deepPreset.max_skew_degrees));
        assert.equal(Math.fround(first.maxSkew), Math.fround(presetOf('tesseract').max_skew_degrees));
        const fields = await page.evaluate(() => [...document.querySelectorAll('#settings input')]
            .map((input) => input.value).filter((value) => value !== ''));
        assert.ok(fields.length > 10);
        for (const value of fields) assert.ok(value.replace(/^0\.0*|\./g, '').length <= 7, value);
        await page.$eval('#settings-panel', (d) => { d.open = true; });
        await page.screenshot({ path: join(shots, 'engine-deep.png'), fullPage: true });
        const back = await choose('tesseract');
        assert.equal(back.score, tesseract.score);
        assert.equal(back.verdict, verdictBanner(tesseract, 'file'));
        assert.equal(back.maxSkew, first.maxSkew);
        await page.close();
    });

    test('the verdict\'s thresholds are settings: a wider tilt makes the skewed page ready, a refused one gets a message', async () => {
        const page = await openPage();
        await pick(page, files.skewed);
        const tolerant = await setFields(page, { max_skew_degrees: 20 });
        assert.equal(tolerant.state, 'ready');
        assert.equal(tolerant.verdict, 'Ready to upload');
        const refused = await setFields(page, { max_glare_fraction: 2 });
        assert.match(refused.message, /^The settings were refused: cannot assess a 560 x 700 image of 4 channels: invalid argument/);
        // "Defaults" (in the folded settings panel) brings the verdict back.
        await page.evaluate(() => document.getElementById('reset').click());
        await page.waitForFunction(() => document.getElementById('message').hidden && document.body.dataset.state === 'retake');
        await page.close();
    });
});

describe('camera', () => {
    test('the fake camera gives live results and a preview above 15 frames per second', async () => {
        const page = await openPage();
        await page.click('#camera');
        await page.waitForFunction(() => Number(document.body.dataset.analyses || 0) >= 5, { timeout: 20000 });
        const first = await page.evaluate(() => Number(document.body.dataset.analyses));
        // Two full seconds of preview, so that the rate counts a whole second of frames.
        await new Promise((resolve) => setTimeout(resolve, 2500));
        const seen = await page.evaluate(() => ({
            analyses: Number(document.body.dataset.analyses),
            fps: Number(document.getElementById('rates').dataset.previewFps),
            size: document.body.dataset.size,
            state: document.body.dataset.state,
            verdict: document.getElementById('verdict').textContent,
        }));
        assert.ok(seen.analyses > first + 10, `${seen.analyses - first} results in 2.5 s`);
        assert.ok(seen.fps > 15, `preview at ${seen.fps} frames per second`);
        assert.ok(['ready', 'retake'].includes(seen.state), seen.state);
        await page.screenshot({ path: join(shots, 'camera.png'), fullPage: true });
        await page.click('#camera');
        await page.close();
    });

    test('taking a ready frame stops the camera and hands the frame over as a JPEG', async () => {
        const page = await openPage();
        await page.evaluate(() => {
            window.accepted = [];
            document.addEventListener('velmora:accept', (event) => {
                const { blob, ...rest } = event.detail;
                window.accepted.push({ ...rest, type: blob.type, size: blob.size });
            });
        });
        // Blur alone, at a threshold every frame passes; the camera films a page ready for
        // recognition.
        await page.evaluate(() => {
            const form = document.getElementById('settings');
            form.elements.mode.value = 'blur';
            form.elements.blur_threshold.value = '0';
        });
        await page.click('#camera');
        await page.waitForFunction(() => document.body.dataset.state === 'ready', { timeout: 20000 });
        assert.equal(await page.$eval('#accept', (e) => e.textContent), 'Take this picture');
        assert.equal(await page.$eval('#verdict', (e) => e.textContent), 'Ready to capture');
        await page.click('#accept');
        await page.waitForFunction(() => window.accepted.length > 0, { timeout: 20000 });
        const [got] = await page.evaluate(() => window.accepted);
        assert.equal(got.source, 'camera');
        assert.equal(got.type, 'image/jpeg');
        assert.match(got.name, /^capture-.*\.jpg$/);
        assert.ok(got.size > 1000, `${got.size} bytes`);
        assert.deepEqual([got.defects, got.mode, got.verdict.ready], [[], 'blur', true]);
        const after = await page.evaluate(() => ({
            camera: document.getElementById('camera').textContent,
            video: document.getElementById('video').hidden,
            picture: document.getElementById('picture').hidden,
            size: document.body.dataset.size,
        }));
        assert.deepEqual(after, { camera: 'Start camera', video: true, picture: false, size: `${got.width}x${got.height}` });
        await page.close();
    });
});

describe('layout', () => {
    // The boxes of the page's parts and the page's scroll width.
    const boxes = (page) => page.evaluate(() => {
        const box = (selector) => {
            const r = document.querySelector(selector).getBoundingClientRect();
            return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
        };
        return {
            page: document.documentElement.scrollWidth, screen: window.innerWidth,
            view: box('.view'), results: box('.results'), settings: box('.settings'), verdict: box('#verdict'),
        };
    });

    for (const [name, viewport] of [
        ['phone', { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true }],
        ['desktop', { width: 1400, height: 900 }],
    ]) {
        test(`at ${viewport.width} px (${name}) nothing scrolls sideways and the settings follow the results`, async () => {
            const page = await openPage(viewport);
            for (const sample of ['dark-border.png', 'clean.png']) {
                await pick(page, join(root, 'samples', sample));
                const b = await boxes(page);
                assert.ok(b.page <= b.screen, `${sample}: ${b.page} > ${b.screen}`);
                // The settings card sits right under the results, with the column's gap only.
                const gap = b.settings.top - b.results.bottom;
                assert.ok(gap >= 0 && gap <= 16, `${sample}: ${gap} px between the results and the settings`);
                if (name === 'phone') {
                    assert.ok(b.results.top >= b.view.bottom, `${sample}: the results under the picture`);
                } else {
                    assert.ok(b.results.left >= b.view.right, `${sample}: the results beside the picture`);
                    assert.ok(b.verdict.top < b.view.top + 20, `${sample}: the verdict level with the picture`);
                }
                await page.screenshot({ path: join(shots, `${name}-${sample}`), fullPage: true });
            }
            await page.close();
        });
    }
});

test('no request leaves the local server', () => {
    // The worker's requests are seen too: its script and the module it fetches.
    for (const file of ['/worker.js', '/velmora-ocr-core/velmora_ocr_core.wasm']) {
        assert.ok(requests.includes(`${origin}${file}`), `${file} among ${requests.length} requests`);
    }
    const away = requests.filter((url) => !url.startsWith(`${origin}/`) && !url.startsWith('blob:') && !url.startsWith('data:'));
    assert.deepEqual(away, []);
});
