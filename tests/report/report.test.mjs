// The HTML report of velmora-ocr in headless Chromium, from file:// and from a local server: a
// row per page, a hostile file name shown as text and running nothing, sorting by blur from the
// keyboard, filtering by kind, no request leaving the report's folder; the run's header, the
// skipped files, every defect's rectangle and file names wrapped at their separators; the same
// table with JavaScript turned off; and screenshots that are not blank (build/report-test/
// report.png, report-narrow.png and report-nojs.png, for a person to look at); the page fits
// 1280 px and a phone's 390 px without scrolling sideways (build/report-screenshots/
// report-1280.png and report-390.png). Then a report
// of the readiness pages every front end shares: the verdict leads (badges, the library's
// advice, the summary), filters and sorts, the glare outlined (report-verdict.png).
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
// A page deep in folders with long names, for the wrapping of file names.
const nested = 'archive/2026-scans/front-office-correspondence/cars-12mp-front-left-door.png';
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
        'blurred.png', 'skewed.png', 'small-text.png', 'glare.png', 'scan.tif', 'letter.pdf']) {
        copyFileSync(join(root, 'samples', name), join(input, name));
    }
    copyFileSync(join(root, 'samples/noise.png'), join(input, hostile));
    mkdirSync(join(input, nested, '..'), { recursive: true });
    copyFileSync(join(root, 'samples/dark-border.png'), join(input, nested));
    writeFileSync(join(input, 'notes.txt'), 'not an image\n');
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
            // One row per page: 13 files, scan.tif with two pages, the damaged file not checked.
            const rows = await visibleRows(page);
            assert.equal(rows.length, 14);
            assert.deepEqual(rows.map((r) => r.path.slice(input.length + 1)), [
                hostile, nested, 'blurred.png', 'bright-patch.png', 'clean.png', 'damaged.png',
                'dark-border.png', 'glare.png', 'letter.pdf', 'noise.png', 'scan.tif', 'scan.tif',
                'skewed.png', 'small-text.png']);
            assert.deepEqual(rows.slice(10, 12).map((r) => r.page), ['1 of 2', '2 of 2']);
            assert.match(rows[5].defects, /^not checked: corrupt PNG/);
            assert.equal(await page.$eval('#shown', (e) => e.textContent), '14 of 14 pages shown');
            const summary = await page.$$eval('.summary li', (items) => items.map((li) => li.innerText.replace(/\s+/g, ' ')));
            assert.deepEqual(summary.slice(-9), ['14 pages', '13 files', '3 clean',
                '2 with impulse noise records', '4 with dark region records', '1 with blur records',
                '3 with bright region records', '1 not checked', '1 skipped (not images)']);
            // The verdict's reason is counted apart from the detector's record: small-text.png
            // has no blur record (its blur variance is high) but is retaken as blurred too.
            assert.ok(summary.includes('2 blurred'), summary.join(' | '));
            // The verdict leads: pages ready and to retake (the thirteen checked), then the reasons.
            const [ready, retake] = summary.slice(0, 2).map((item) => item.match(/^(\d+) (ready|to retake)$/));
            assert.ok(ready && retake, summary.join(' | '));
            assert.equal(Number(ready[1]) + Number(retake[1]), 13);
            // The samples drawn to be taken again say so, for their reasons.
            const badge = (name) => rows.find((r) => r.path.endsWith(`/${name}`));
            for (const [name, reason] of [['skewed.png', /page tilted/], ['small-text.png', /px high/],
                ['glare.png', /glare over/], ['blurred.png', /text blurred/]]) {
                assert.equal(badge(name).badge, 'retake', name);
                assert.ok(badge(name).advice.some((a) => reason.test(a)), `${name}: ${badge(name).advice}`);
            }
            assert.equal(badge('clean.png').badge, 'ready');
            assert.ok(rows.filter((r) => !r.defects.startsWith('not checked')).every((r) => /^(ready|retake)$/.test(r.badge)));

            // The hostile name is text: the same characters in its cell, no element made of it,
            // and nothing ran (no dialog, no image with src "x").
            assert.ok(rows[0].path.endsWith(hostile));
            const images = await page.$$eval('img', (all) => all.map((i) => i.getAttribute('src')));
            assert.equal(images.length, 13, 'a thumbnail per checked page, nothing else');
            assert.ok(images.every((src) => /^pages\/\d{6}\.thumb\.png$/.test(src)), images.join());
            assert.equal(await page.$$eval('#rows img[src=x], #rows [onerror]', (e) => e.length), 0);
            // Its cell holds the path's parts as text, each up to its '/', a <wbr> between.
            const parts = await page.$eval('#rows tr td.path', (e) => Array.from(e.children,
                (c) => [c.tagName, c.children.length, c.textContent]));
            assert.deepEqual(parts.map((p) => p[0]).join(' '),
                Array(Math.ceil(parts.length / 2)).fill('SPAN').join(' WBR '));
            assert.ok(parts.every((p) => p[1] === 0));
            assert.equal(parts.map((p) => p[2]).join(''), input + '/' + hostile);
            assert.deepEqual(seen.dialogs, []);
            assert.deepEqual(seen.errors, []);

            // Thumbnails of pages with defects open their annotated copies.
            const links = await page.$$eval('#rows a', (all) => all.map((a) => a.getAttribute('href')));
            assert.ok(links.length >= 9, 'every page with defects (or findings)');
            assert.ok(links.every((href) => /^pages\/\d{6}\.annotated\.png$/.test(href)), links.join());

            // From the keyboard: the blur header's button, then Enter, sorts ascending, the
            // blurriest page first; pressed again, descending.
            await page.focus('#sort-blur');
            await page.keyboard.press('Enter');
            let sorted = await visibleRows(page);
            assert.ok(sorted[0].path.endsWith('blurred.png'), sorted[0].path);
            assert.ok(sorted[13].path.endsWith('damaged.png'), 'a page without a variance goes last');
            await page.keyboard.press('Enter');
            sorted = await visibleRows(page);
            assert.ok(sorted[0].path.endsWith('scan.tif') && sorted[0].page === '1 of 2', sorted[0].path);

            // Filtering by kind hides every other page.
            await page.select('#filter', 'dark_region');
            const dark = await visibleRows(page);
            assert.deepEqual(dark.map((r) => r.path.slice(input.length + 1)).sort(),
                [nested, 'dark-border.png', 'letter.pdf', 'scan.tif']);
            assert.ok(dark.every((r) => r.defects.includes('dark region')));
            assert.equal(await page.$eval('#shown', (e) => e.textContent), '4 of 14 pages shown');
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

test('the header names the run, the skipped files and every rectangle', async () => {
    const { page } = await open(`${pathToFileURL(report).href}/index.html`);
    try {
        const run = await page.$$eval('.run dt', (dts) => Object.fromEntries(
            dts.map((dt) => [dt.textContent, dt.nextElementSibling.textContent])));
        const version = execFileSync(tool, ['--version'], { encoding: 'utf8' }).trim();
        assert.equal(run.Tool, version);
        assert.match(run.Started, /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4}$/);
        assert.equal(run.Command, `velmora-ocr check --report ${report} ${input}`);
        assert.match(run.Settings, /^detectors: all four; blur threshold 150; impulse range 30:225; dark threshold 50, block 20; bright threshold 251, block 10; PDF pages: each at its own resolution/);

        // A PDF page says how it was obtained (the sample letter is text and vector graphics).
        assert.deepEqual(await page.$$eval('#rows .source', (all) => all.map((e) =>
            [e.closest('tr').cells[4].textContent.split('/').pop(), e.textContent])),
        [['letter.pdf', 'rendered at 300 dpi']]);

        // The skipped file by name, in a list that starts closed.
        const skipped = await page.$eval('details.skipped', (d) => ({ open: d.open,
            summary: d.querySelector('summary').textContent,
            items: Array.from(d.querySelectorAll('li'), (li) => li.textContent) }));
        assert.deepEqual(skipped, { open: false, summary: '1 file skipped (not images)',
            items: [join(input, 'notes.txt')] });

        // Every rectangle of the tool's JSON, in each page's details list and in its kind's
        // tooltip.
        const names = { impulse_noise: 'impulse noise', dark_region: 'dark region', blur: 'blur',
            bright_region: 'bright region' };
        // (The damaged file makes the run fail; its JSON is whole all the same.)
        const json = JSON.parse(spawnSync(tool, ['check', '--json', input], { encoding: 'utf8' }).stdout);
        const shown = await page.$$eval('#rows tr', (rows) => rows.map((tr) => ({
            items: Array.from(tr.querySelectorAll('td details li'), (li) => li.textContent),
            tips: Object.fromEntries(Array.from(tr.querySelectorAll('.kind[class*="k-"]'),
                (k) => [k.className.replace('kind k-', ''), k.title])),
        })));
        assert.equal(shown.length, json.files.length);
        json.files.forEach((file, i) => {
            const records = file.records || [];
            const text = (r) => `x=${r.x} y=${r.y} width=${r.width} height=${r.height}`;
            assert.deepEqual(shown[i].items, records.map((r) => `${names[r.kind]}: ${text(r)}`), file.path);
            for (const kind of Object.keys(names)) {
                const mine = records.filter((r) => r.kind === kind);
                if (!mine.length) continue;
                const lines = mine.slice(0, 20).map(text);
                if (mine.length > 20) lines.push(`(${mine.length - 20} more below)`);
                assert.equal(shown[i].tips[kind], lines.join('\n'), `${file.path} ${kind}`);
            }
        });
    } finally {
        await page.close();
    }
});

test('file names wrap only after their separators', async () => {
    const { page } = await open(`${pathToFileURL(report).href}/index.html`);
    try {
        await page.setViewport({ width: 720, height: 900 });
        // The character before every line break of each path cell.
        const breaks = await page.$$eval('#rows td.path', (cells) => cells.map((cell) => {
            const found = [];
            let last = null;
            let before = '';
            const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
            for (let node = walker.nextNode(); node; node = walker.nextNode()) {
                for (let i = 0; i < node.length; ++i) {
                    const range = document.createRange();
                    range.setStart(node, i);
                    range.setEnd(node, i + 1);
                    const top = range.getBoundingClientRect().top;
                    if (last !== null && top > last + 2) found.push(before);
                    last = top;
                    before = node.data[i];
                }
            }
            return found;
        }));
        assert.ok(breaks.some((b) => b.length > 0), 'the long paths wrap at this width');
        for (const b of breaks) assert.ok(b.every((ch) => ch === '/'), JSON.stringify(b));
        await page.screenshot({ path: join(work, 'report-narrow.png'), fullPage: true });
    } finally {
        await page.close();
    }
});

test('without JavaScript the table is all there', async () => {
    const withScript = await open(`${pathToFileURL(report).href}/index.html`);
    const expected = await visibleRows(withScript.page);
    await withScript.page.close();
    const page = await browser.newPage();
    try {
        await page.setJavaScriptEnabled(false);
        await page.setViewport({ width: 1280, height: 900 });
        await page.goto(`${pathToFileURL(report).href}/index.html`, { waitUntil: 'networkidle0' });
        assert.equal(await page.$eval('body', (b) => b.dataset.ready ?? 'none'), 'none');
        assert.deepEqual(await visibleRows(page), expected);
        assert.equal(await page.$$eval('#rows img', (all) => all.filter((i) => i.complete && i.naturalWidth > 0).length), 13);
        assert.equal(await page.$eval('.controls', (c) => getComputedStyle(c).display), 'none',
            'no filter that cannot work');
        assert.equal(await page.$$eval('th button', (b) => b.length), 0);
        assert.match(await page.$eval('.run', (r) => r.textContent), /velmora-ocr check --report/);
        const shot = join(work, 'report-nojs.png');
        await page.screenshot({ path: shot, fullPage: true });
        const out = execFileSync(tool, ['check', '--jsonl', '--mode', 'blur', shot], { encoding: 'utf8' });
        const result = JSON.parse(out);
        assert.ok(result.scores.dark_pixels > result.rows * result.cols / 200, 'the page holds ink');
    } finally {
        await page.close();
    }
});

// Nothing that a person must scroll sideways for: at 1280 px the table fits the page, at 390 px
// (a phone) each page is a card; either way the page does not scroll sideways, the table's box
// does not scroll inside, and every cell is within the window. The screenshots go to
// build/report-screenshots/.
for (const width of [1280, 390]) {
    test(`the report fits a window ${width} px wide`, async () => {
        const { page, seen } = await open(`${pathToFileURL(report).href}/index.html`);
        try {
            await page.setViewport({ width, height: 900 });
            const fit = await page.evaluate(() => {
                const box = document.querySelector('table').parentElement;
                const outside = Array.from(document.querySelectorAll('#rows td, thead th, .summary li, .controls, .run'))
                    .map((e) => [e, e.getBoundingClientRect()])
                    .filter(([, r]) => r.width > 0 && (r.left < 0 || r.right > innerWidth + 0.5))
                    .map(([e, r]) => `${e.tagName}.${e.className} ${e.textContent.slice(0, 30)}: ${r.left}..${r.right}`);
                return { page: document.documentElement.scrollWidth, window: innerWidth,
                    box: box.scrollWidth - box.clientWidth, outside };
            });
            assert.ok(fit.page <= fit.window, `the page scrolls sideways: ${fit.page} > ${fit.window}`);
            assert.equal(fit.box, 0, 'the table scrolls inside its box');
            assert.deepEqual(fit.outside, []);
            // The sort buttons are there at either width: the blurriest page first.
            await page.click('#sort-blur');
            assert.ok((await visibleRows(page))[0].path.endsWith('blurred.png'));
            await page.click('#sort-blur');
            await page.click('th[data-key="n"] button');
            assert.deepEqual(seen.errors, []);
            await page.evaluate(() => document.activeElement?.blur());
            const folder = join(root, 'build/report-screenshots');
            mkdirSync(folder, { recursive: true });
            const shot = join(folder, `report-${width}.png`);
            await page.screenshot({ path: shot, fullPage: true });
            const result = JSON.parse(execFileSync(tool, ['check', '--jsonl', '--mode', 'blur', shot], { encoding: 'utf8' }));
            assert.equal(result.cols, width, 'the whole page is as wide as the window');
            assert.ok(result.scores.dark_pixels > result.rows * result.cols / 200, 'the page holds ink');
        } finally {
            await page.close();
        }
    });
}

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
