// The capture page in headless Chromium, served from 127.0.0.1: every sample page through the
// file input against the native library's results, files the page must refuse, the settings,
// the fake camera with live results and the preview's frame rate, the phone layout, and no
// request leaving the local server. Screenshots go to build/wasm/screenshots/.
import assert from 'node:assert/strict';
import { createReadStream, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { extname, join, normalize } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { floatBits, root, runNative, scratch, toRecord } from '../../js/test/support.mjs';

const require = createRequire(new URL('../../js/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

const site = join(root, 'build/wasm/web');
const shots = join(root, 'build/wasm/screenshots');
const TYPES = {
    '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
    '.css': 'text/css', '.wasm': 'application/wasm', '.json': 'application/json', '.png': 'image/png',
};

let server;
let origin;
let browser;
const requests = [];

function serve() {
    return new Promise((resolve) => {
        server = createServer((request, response) => {
            const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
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

// What the page shows: the verdict, the listed defects, the scores, the message.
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
        defects: [...document.querySelectorAll('#defects li[data-kind]')].map((li) => ({
            kind: li.dataset.kind, code: Number(li.dataset.code), x: Number(li.dataset.x),
            y: Number(li.dataset.y), width: Number(li.dataset.width), height: Number(li.dataset.height),
        })),
        count: Number(document.getElementById('verdict').dataset.count),
        message: document.getElementById('message').hidden ? '' : document.getElementById('message').textContent,
    }));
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

    before(() => {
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

    test('each sample page shows the native defects, outlined, and scores, with the verdict', async () => {
        const page = await openPage();
        for (const [i, name] of samples.entries()) {
            const seen = await pick(page, join(root, 'samples', name));
            assert.equal(seen.message, '', name);
            assert.deepEqual(seen.defects.map(toRecord), native[i].records, name);
            assertScores(seen.scores, native[i].scores, name);
            assert.equal(seen.count, native[i].records.length, name);
            assert.equal(seen.state, native[i].records.length ? 'defects' : 'ready', name);
            if (name === 'clean.png') assert.match(seen.verdict, /^Ready/);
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
        assert.deepEqual(noise.defects.map(toRecord), nativeNoise.records);
        assert.equal(noise.scores.blur_variance, 'null');  // blur did not run
        await setFields(page, { mode: 'all' });

        await pick(page, join(root, 'samples', 'dark-border.png'));
        const seen = await setFields(page, tuned.settings);
        assert.equal(seen.message, '');
        assert.deepEqual(seen.defects.map(toRecord), nativeTuned.records);
        assertScores(seen.scores, nativeTuned.scores, 'tuned');
        await page.evaluate(() => { document.getElementById('settings-panel').open = true; });
        await page.screenshot({ path: join(shots, 'settings.png'), fullPage: true });

        const refused = await setFields(page, { dark_block: 0 });
        assert.match(refused.message, /^The settings were refused: cannot analyze a 400 x 300 image of 4 channels: invalid argument/);
        await page.click('#reset');
        await page.waitForFunction(() => document.getElementById('message').hidden);
        const back = await shown(page);
        assert.deepEqual(back.defects.map(toRecord), native[samples.indexOf('dark-border.png')].records);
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
        assert.deepEqual(seen.defects.map(toRecord), native[samples.indexOf('dark-border.png')].records);
        assert.equal(await page.$eval('#drop', (e) => e.hidden), true);
        await page.close();
    });

    test('a file that is not a picture, a damaged one and a huge one get a message; the page keeps working', async () => {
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

        const page = await openPage();
        const cases = [
            [text, /"notes\.txt" is not a picture/],
            [damaged, /"damaged\.png" could not be read: the file is damaged/],
            [huge, /"huge\.png" is 10000 × 8000 pixels \(80\.0 megapixels\); this page checks pictures of up to 50 megapixels/],
        ];
        for (const [path, message] of cases) {
            const seen = await pick(page, path);
            assert.match(seen.message, message);
            const ok = await pick(page, join(root, 'samples', 'noise.png'));
            assert.equal(ok.message, '');
            assert.equal(ok.state, 'defects');
        }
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
        assert.ok(['ready', 'defects'].includes(seen.state), seen.state);
        await page.screenshot({ path: join(shots, 'camera.png'), fullPage: true });
        await page.click('#camera');
        await page.close();
    });
});

test('the phone layout has no sideways scrolling', async () => {
    const page = await openPage({ width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
    await pick(page, join(root, 'samples', 'dark-border.png'));
    const widths = await page.evaluate(() => ({ page: document.documentElement.scrollWidth, screen: window.innerWidth }));
    assert.ok(widths.page <= widths.screen, `${widths.page} > ${widths.screen}`);
    await page.screenshot({ path: join(shots, 'mobile.png'), fullPage: true });
    await page.close();
});

test('no request leaves the local server', () => {
    // The worker's requests are seen too: its script and the module it fetches.
    for (const file of ['/worker.js', '/velmora-ocr-core/velmora_ocr_core.wasm']) {
        assert.ok(requests.includes(`${origin}${file}`), `${file} among ${requests.length} requests`);
    }
    const away = requests.filter((url) => !url.startsWith(`${origin}/`) && !url.startsWith('blob:') && !url.startsWith('data:'));
    assert.deepEqual(away, []);
});
