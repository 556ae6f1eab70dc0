// The HTML report of velmora-ocr in headless Chromium, from file:// and from a local server: a
// row per page, a hostile file name shown as text and running nothing, sorting by blur from the
// keyboard, filtering by kind, no request leaving the report's folder, and a screenshot that is
// not blank (build/report-test/report.png, for a person to look at). Then a report of the
// readiness pages every front end shares: the verdict leads (badges, the library's advice,
// the summary), filters and sorts, the glare outlined (build/report-test/report-verdict.png).
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, createReadStream, mkdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { extname, join, normalize } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';

import { COLS, ROWS, drawPage, pages as readinessPages } from '../../js/test/readiness_pages.mjs';

const root = process.env.VELMORA_ROOT;
const work = join(root, 'build/report-test');
const tool = process.env.VELMORA_TOOL || join(root, 'build/test/tools/velmora-ocr');
const require = createRequire(join(work, 'package.json'));
const puppeteer = require('puppeteer-core');

const hostile = '<img src=x onerror=alert(1)>.png';
const input = join(work, 'in');
const report = join(work, 'report');
const verdictInput = join(work, 'verdict-in');
const verdictReport = join(work, 'verdict-report');
let browser;
let server;
let origin;

before(async () => {
    rmSync(input, { recursive: true, force: true });
    rmSync(report, { recursive: true, force: true });
    mkdirSync(input, { recursive: true });
    for (const name of ['clean.png', 'noise.png', 'dark-border.png', 'bright-patch.png',
        'blurred.png', 'scan.tif', 'letter.pdf']) {
        copyFileSync(join(root, 'samples', name), join(input, name));
    }
    copyFileSync(join(root, 'samples/noise.png'), join(input, hostile));
    const png = readFileSync(join(root, 'samples/clean.png'));
    writeFileSync(join(input, 'damaged.png'), png.subarray(0, png.length / 2));
    const run = spawnSync(tool, ['check', '--report', report, input], { encoding: 'utf8' });
    assert.equal(run.status, 2, 'the damaged file makes the run fail');
    assert.match(run.stderr, /damaged\.png: corrupt PNG/);
    assert.match(run.stdout, new RegExp(`report: ${report}/index.html\n`));

    // The readiness pages, as gray PGM files.
    rmSync(verdictInput, { recursive: true, force: true });
    rmSync(verdictReport, { recursive: true, force: true });
    mkdirSync(verdictInput, { recursive: true });
    for (const name of Object.keys(readinessPages)) {
        writeFileSync(join(verdictInput, `${name}.pgm`),
            Buffer.concat([Buffer.from(`P5\n${COLS} ${ROWS}\n255\n`), Buffer.from(drawPage(name).data)]));
    }
    const verdictRun = spawnSync(tool, ['check', '--report', verdictReport, verdictInput], { encoding: 'utf8' });
    assert.equal(verdictRun.status, 0, verdictRun.stderr);

    server = createServer((request, response) => {
        const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
        const file = join(report, path.endsWith('/') ? `${path}index.html` : path);
        if (!file.startsWith(report) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
            response.writeHead(404).end();
            return;
        }
        const types = { '.html': 'text/html; charset=utf-8', '.png': 'image/png', '.jpg': 'image/jpeg' };
        response.writeHead(200, { 'content-type': types[extname(file)] || 'application/octet-stream' });
        createReadStream(file).pipe(response);
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    origin = `http://127.0.0.1:${server.address().port}`;
    browser = await puppeteer.launch({
        executablePath: process.env.VELMORA_CHROMIUM || '/usr/bin/chromium',
        headless: true,
        // Chromium's sandbox cannot start as root; an ordinary user keeps it.
        args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
    });
});

after(async () => {
    await browser?.close();
    server?.close();
});

// Opens the report and records every request, failed load, dialog and script error.
async function open(url) {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 900 });
    const seen = { requests: [], failed: [], dialogs: [], errors: [] };
    page.on('request', (r) => seen.requests.push(r.url()));
    page.on('requestfailed', (r) => seen.failed.push(r.url()));
    page.on('dialog', async (d) => { seen.dialogs.push(d.message()); await d.dismiss(); });
    page.on('pageerror', (e) => seen.errors.push(e.message));
    await page.goto(url, { waitUntil: 'networkidle0' });
    await page.waitForSelector('body[data-ready="1"]');
    return { page, seen };
}

// Cells: number, picture, verdict, score, file, page, size, defects, blur, ink, bright, specks.
const visibleRows = (page) => page.$$eval('#rows tr', (rows) => rows.filter((r) => !r.hidden)
    .map((r) => ({
        path: r.cells[4].textContent, page: r.cells[5].textContent, defects: r.cells[7].textContent,
        badge: r.cells[2].querySelector('.badge')?.textContent ?? '',
        advice: Array.from(r.cells[2].querySelectorAll('li'), (li) => li.textContent),
        verdict: r.cells[2].textContent, score: r.cells[3].textContent,
    })));

for (const where of ['file', 'server']) {
    test(`the report works from ${where === 'file' ? 'file://' : 'a static server'}`, async () => {
        const base = where === 'file' ? pathToFileURL(report).href : origin;
        const { page, seen } = await open(`${base}/index.html`);
        try {
            // One row per page: 8 files, scan.tif with two pages, the damaged file not checked.
            const rows = await visibleRows(page);
            assert.equal(rows.length, 10);
            assert.deepEqual(rows.map((r) => r.path.slice(input.length + 1)), [
                hostile, 'blurred.png', 'bright-patch.png', 'clean.png', 'damaged.png',
                'dark-border.png', 'letter.pdf', 'noise.png', 'scan.tif', 'scan.tif']);
            assert.deepEqual(rows.slice(8).map((r) => r.page), ['1 of 2', '2 of 2']);
            assert.match(rows[4].defects, /^not checked: corrupt PNG/);
            assert.equal(await page.$eval('#shown', (e) => e.textContent), '10 of 10 pages shown');
            const summary = await page.$$eval('.summary li', (items) => items.map((li) => li.innerText.replace(/\s+/g, ' ')));
            assert.deepEqual(summary.slice(-8), ['10 pages', '9 files', '1 clean', '2 with impulse noise',
                '3 with dark regions', '1 blurred', '2 with bright regions', '1 not checked']);
            // The verdict leads: pages ready and to retake (the nine checked), then the reasons.
            const [ready, retake] = summary.slice(0, 2).map((item) => item.match(/^(\d+) (ready|to retake)$/));
            assert.ok(ready && retake, summary.join(' | '));
            assert.equal(Number(ready[1]) + Number(retake[1]), 9);
            assert.ok(rows.filter((r) => !r.defects.startsWith('not checked')).every((r) => /^(ready|retake)$/.test(r.badge)));

            // The hostile name is text: the same characters in its cell, no element made of it,
            // and nothing ran (no dialog, no image with src "x").
            assert.ok(rows[0].path.endsWith(hostile));
            const images = await page.$$eval('img', (all) => all.map((i) => i.getAttribute('src')));
            assert.equal(images.length, 9, 'a thumbnail per checked page, nothing else');
            assert.ok(images.every((src) => /^pages\/\d{6}\.thumb\.png$/.test(src)), images.join());
            assert.equal(await page.$$eval('#rows img[src=x], #rows [onerror]', (e) => e.length), 0);
            assert.equal(await page.$eval('#rows tr td.path', (e) => e.children.length), 0);
            assert.deepEqual(seen.dialogs, []);
            assert.deepEqual(seen.errors, []);

            // Thumbnails of pages with defects open their annotated copies.
            const links = await page.$$eval('#rows a', (all) => all.map((a) => a.getAttribute('href')));
            assert.ok(links.length >= 8, 'every page with defects (or findings)');
            assert.ok(links.every((href) => /^pages\/\d{6}\.annotated\.png$/.test(href)), links.join());

            // From the keyboard: the blur header's button, then Enter, sorts ascending, the
            // blurriest page first; pressed again, descending.
            await page.focus('#sort-blur');
            await page.keyboard.press('Enter');
            let sorted = await visibleRows(page);
            assert.ok(sorted[0].path.endsWith('blurred.png'), sorted[0].path);
            assert.ok(sorted[9].path.endsWith('damaged.png'), 'a page without a variance goes last');
            await page.keyboard.press('Enter');
            sorted = await visibleRows(page);
            assert.ok(sorted[0].path.endsWith('scan.tif') && sorted[0].page === '1 of 2', sorted[0].path);

            // Filtering by kind hides every other page.
            await page.select('#filter', 'dark_region');
            const dark = await visibleRows(page);
            assert.deepEqual(dark.map((r) => r.path.slice(input.length + 1)).sort(),
                ['dark-border.png', 'letter.pdf', 'scan.tif']);
            assert.ok(dark.every((r) => r.defects.includes('dark region')));
            assert.equal(await page.$eval('#shown', (e) => e.textContent), '3 of 10 pages shown');
            await page.select('#filter', 'failed');
            assert.equal((await visibleRows(page)).length, 1);
            await page.select('#filter', 'all');

            // Opening an annotated copy stays inside the report too.
            await page.click('#rows a');
            await page.waitForNetworkIdle();
            // Nothing left the report's folder (or the server), and everything loaded.
            const inside = where === 'file' ? pathToFileURL(report).href + '/' : origin + '/';
            const outside = seen.requests.filter((u) => !u.startsWith(inside));
            assert.deepEqual(outside, []);
            assert.deepEqual(seen.failed, []);
            assert.ok(seen.requests.some((u) => u.endsWith('.annotated.png')));
        } finally {
            await page.close();
        }
    });
}

test('the verdict leads the report of the readiness pages', async () => {
    const { page, seen } = await open(`${pathToFileURL(verdictReport).href}/index.html`);
    try {
        const rows = await visibleRows(page);
        const by = Object.fromEntries(rows.map((r) => [r.path.slice(verdictInput.length + 1, -4), r]));
        assert.deepEqual(Object.keys(by).sort(), ['blank', 'clean', 'glare', 'skewed', 'white']);
        // The advice is the tool's (the library's sentences), one list item per reason.
        const lines = execFileSync(tool, ['check', '--jsonl', verdictInput], { encoding: 'utf8' })
            .trim().split('\n').map((line) => JSON.parse(line));
        for (const line of lines) {
            const row = by[line.path.slice(verdictInput.length + 1, -4)];
            assert.equal(row.badge, line.verdict.ready ? 'ready' : 'retake', line.path);
            assert.deepEqual(row.advice, line.verdict.advice, line.path);
            assert.equal(row.score, line.verdict.score.toFixed(2));
        }
        assert.equal(by.clean.badge, 'ready');
        assert.equal(by.skewed.badge, 'retake');
        assert.equal(by.glare.badge, 'retake');
        assert.match(by.glare.verdict, /glare outlined/);
        assert.match(by.blank.verdict, /a page without text/);
        assert.doesNotMatch(by.white.verdict, /glare/);
        const summary = await page.$$eval('.summary li', (items) => items.map((li) => li.innerText.replace(/\s+/g, ' ')));
        const retakes = lines.filter((l) => !l.verdict.ready).length;
        assert.deepEqual(summary.slice(0, 2), [`${5 - retakes} ready`, `${retakes} to retake`]);
        assert.ok(summary.includes('1 glare') && summary.includes('1 skewed'), summary.join(' | '));
        assert.ok(summary.includes('1 without text'), summary.join(' | '));

        // Filters: pages to retake, a reason, ready pages.
        await page.select('#filter', 'verdict:retake');
        assert.deepEqual((await visibleRows(page)).map((r) => r.badge), Array(retakes).fill('retake'));
        await page.select('#filter', 'reason:glare');
        assert.deepEqual((await visibleRows(page)).map((r) => r.path.slice(verdictInput.length + 1)), ['glare.pgm']);
        await page.select('#filter', 'verdict:ready');
        assert.ok((await visibleRows(page)).every((r) => r.badge === 'ready'));
        await page.select('#filter', 'without_text');
        assert.deepEqual((await visibleRows(page)).map((r) => r.path.slice(verdictInput.length + 1)), ['blank.pgm']);
        await page.select('#filter', 'all');

        // "v" sorts by verdict: the pages to retake first, the lowest score first.
        await page.focus('body');
        await page.keyboard.press('v');
        const sorted = await visibleRows(page);
        assert.deepEqual(sorted.map((r) => r.badge), [...Array(retakes).fill('retake'), ...Array(5 - retakes).fill('ready')]);
        const scores = sorted.slice(0, retakes).map((r) => Number(r.score));
        assert.deepEqual(scores, [...scores].sort((a, b) => a - b));

        // The glare page's thumbnail opens its annotated copy.
        const glareLink = await page.$$eval('#rows tr', (all) => all.find((tr) => tr.cells[4].textContent.endsWith('glare.pgm'))
            .querySelector('a')?.getAttribute('href'));
        assert.match(glareLink ?? '', /^pages\/\d{6}\.annotated\.png$/);
        assert.deepEqual(seen.errors, []);
        await page.screenshot({ path: join(work, 'report-verdict.png'), fullPage: true });
        const annotated = await browser.newPage();
        await annotated.setViewport({ width: COLS, height: ROWS });
        await annotated.goto(`${pathToFileURL(verdictReport).href}/${glareLink}`);
        await annotated.screenshot({ path: join(work, 'report-glare.png') });
        await annotated.close();
    } finally {
        await page.close();
    }
});

test('the screenshot is not blank', async () => {
    const { page } = await open(`${pathToFileURL(report).href}/index.html`);
    const shot = join(work, 'report.png');
    await page.screenshot({ path: shot, fullPage: true });
    await page.close();
    // The tool itself tells: the page holds ink (text, thumbnails) and is not all one colour.
    const out = execFileSync(tool, ['check', '--jsonl', '--mode', 'blur', shot], { encoding: 'utf8' });
    const result = JSON.parse(out);
    const pixels = result.rows * result.cols;
    assert.ok(result.scores.dark_pixels > pixels / 200, `ink: ${result.scores.dark_pixels}`);
    assert.ok(result.scores.bright_pixels < pixels * 0.97, `bright: ${result.scores.bright_pixels}`);
    assert.ok(result.scores.blur_variance > 150, `variance ${result.scores.blur_variance}`);
});
