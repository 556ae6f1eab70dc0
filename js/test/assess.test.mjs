// assess in the package: the verdict on the synthetic pages every front end shares, the same
// verdict and measures as the native library (through the velmora-ocr tool) bit for bit, the
// assess settings, the header's names, and no block left on the WebAssembly heap.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, test } from 'node:test';

import { headerFields, headerMacros, packageDir, scratch, velmoraOcr } from './support.mjs';
import { COLS, ROWS, drawPage, pages } from './readiness_pages.mjs';

const { load, DefectKind, Edge, Engine, Reason, Status, VelmoraError } = await import(join(packageDir, 'node.js'));

let voc;
const results = {};
before(async () => {
    voc = await load();
    for (const name of Object.keys(pages)) results[name] = voc.assess(drawPage(name));
});

test('each page gets the verdict its fault calls', () => {
    const { clean, skewed, glare, white, blank } = results;
    assert.equal(clean.ready, true, JSON.stringify(clean));
    assert.deepEqual(clean.reasons, []);
    assert.equal(skewed.ready, false);
    assert.ok(skewed.reasons.includes('skewed'), skewed.reasons.join());
    assert.ok(Math.abs(Math.abs(skewed.measures.skew_degrees) - 6) < 0.3, String(skewed.measures.skew_degrees));
    assert.ok(skewed.score < clean.score);
    assert.ok(glare.reasons.includes('glare'), glare.reasons.join());
    const spots = glare.findings.filter((f) => f.code === DefectKind.glare);
    assert.ok(spots.length > 0 && spots.every((f) => f.kind === 'glare'), JSON.stringify(glare.findings));
    // A glare rectangle is the disc of radius 110 about the centre (280, 350), give or take 5 px.
    assert.ok(spots.some((f) => f.x <= 200 && f.y <= 270 && f.x + f.width >= 360 && f.y + f.height >= 430 &&
        f.x >= 165 && f.y >= 235 && f.x + f.width <= 395 && f.y + f.height <= 465),
        JSON.stringify(spots));
    assert.equal(white.ready, true, JSON.stringify(white));
    assert.ok(!white.reasons.includes('glare'));
    assert.deepEqual(white.findings.filter((f) => f.code === DefectKind.glare), []);
    assert.equal(blank.without_text, true);
    assert.equal(blank.measures.text_components, 0);
    assert.ok(!blank.reasons.includes('blurred'), blank.reasons.join());
    for (const [name, r] of Object.entries(results)) {
        assert.ok(r.score >= 0 && r.score <= 1, name);
        assert.equal(r.advice.length, r.reasons.length, name);
        assert.ok(r.advice.every((a) => typeof a === 'string' && a.length > 0), name);
        assert.ok(r.findings.every((f) => f.code >= 5 && f.code <= 8), name);
    }
    // The text height of 14 px within 15 %.
    assert.ok(Math.abs(clean.measures.text_height_px - 14) <= 14 * 0.15, String(clean.measures.text_height_px));
});

// For each preset: the score (the prediction's constants at work) and the verdict the same bits as
// the native build's.
for (const engine of Object.keys(Engine)) test(`the same verdict, measures and advice as the native library (${engine})`, () => {
    const dir = scratch();
    const files = Object.keys(pages).map((name) => {
        const path = join(dir, `${name}.pgm`);
        const page = drawPage(name);
        writeFileSync(path, Buffer.concat([Buffer.from(`P5\n${COLS} ${ROWS}\n255\n`), Buffer.from(page.data)]));
        return path;
    });
    const lines = execFileSync(velmoraOcr, ['check', '--jsonl', '--engine', engine, ...files], { encoding: 'utf8' })
        .trim().split('\n').map((line) => JSON.parse(line));
    const edgeBits = (names) => names.reduce((bits, name) => bits | Edge[name], 0);
    Object.keys(pages).forEach((name, i) => {
        const native = lines[i];
        const wasm = engine === 'tesseract' ? results[name] : voc.assess(drawPage(name), { settings: { engine } });
        assert.deepEqual({ ready: wasm.ready, score: wasm.score, reasons: wasm.reasons, advice: wasm.advice },
            { ready: native.verdict.ready, score: native.verdict.score, reasons: native.verdict.reasons,
                advice: native.verdict.advice }, name);
        const { margins, text_cutoff_edges, document_cutoff_edges, ...rest } = native.measures;
        const expected = {
            ...rest,
            margin_left: margins.left, margin_top: margins.top, margin_right: margins.right,
            margin_bottom: margins.bottom,
            text_cutoff_edges: edgeBits(text_cutoff_edges), document_cutoff_edges: edgeBits(document_cutoff_edges),
        };
        // null in JSON is a NaN measure.
        for (const [key, value] of Object.entries(expected)) if (value === null) expected[key] = NaN;
        assert.deepEqual(Object.fromEntries(Object.keys(expected).map((k) => [k, wasm.measures[k]])), expected, name);
        assert.deepEqual(wasm.findings, native.findings, name);
    });
});

test('engine presets: the library\'s defaults per key, thresholds over them, unknown keys refused', () => {
    const tesseract = voc.defaultAssessSettings();
    assert.deepEqual(voc.defaultAssessSettings('tesseract'), tesseract);
    assert.equal(tesseract.engine, 'tesseract');
    const deep = voc.defaultAssessSettings('deep');
    assert.equal(deep.engine, 'deep');
    assert.ok(Object.keys(deep).some((k) => k !== 'engine' && deep[k] !== tesseract[k]), 'the presets differ');
    const page = drawPage('skewed');
    const byKey = voc.assess(page, { settings: { engine: 'deep' } });
    assert.deepEqual(voc.assess(page, { settings: deep }), byKey);
    assert.notEqual(byKey.score, results.skewed.score, 'the page tells the presets apart');
    // A threshold given over the preset: the others stay deep's.
    const over = voc.assess(page, { settings: { engine: 'deep', max_skew_degrees: 0.5 } });
    assert.deepEqual(voc.assess(page, { settings: { ...deep, max_skew_degrees: 0.5 } }), over);
    assert.ok(over.reasons.includes('skewed'));
    for (const bad of ['paddle', 'Deep', 1, null]) {
        assert.throws(() => voc.assess(page, { settings: { engine: bad } }), (e) => e instanceof VelmoraError &&
            e.status === Status.INVALID_ARGUMENT && e.field === 'engine' && /tesseract, deep/.test(e.message), String(bad));
        assert.throws(() => voc.defaultAssessSettings(bad), VelmoraError, String(bad));
    }
    assert.throws(() => voc.assess(page, { settings: { min_expected_accuracy: 1.5 } }), VelmoraError);
});

test('an ImageData gives what its gray page gives', () => {
    assert.deepEqual(voc.assess(drawPage('glare', 4)), results.glare);
    const { data, width, height } = drawPage('skewed', 4);
    assert.deepEqual(voc.assess({ data: new Uint8ClampedArray(data), width, height }), results.skewed);
});

test('assess settings: the defaults, a threshold moved, and refusals', () => {
    const defaults = voc.defaultAssessSettings();
    assert.deepEqual(voc.assess(drawPage('skewed'), { settings: defaults }), results.skewed);
    assert.deepEqual(voc.assess(drawPage('skewed'), { settings: {} }), results.skewed);
    const tolerant = voc.assess(drawPage('skewed'), { settings: { max_skew_degrees: 20 } });
    assert.ok(!tolerant.reasons.includes('skewed'), tolerant.reasons.join());
    const strict = voc.assess(drawPage('clean'), { settings: { min_text_height_px: 30 } });
    assert.ok(strict.reasons.includes('text_too_small') && !strict.ready, strict.reasons.join());
    assert.notEqual(strict.advice[strict.reasons.indexOf('text_too_small')], undefined);
    const page = drawPage('clean');
    for (const [options, pattern] of [
        [{ settings: { max_skew: 2 } }, /unknown assess setting "max_skew"/],
        [{ settings: { max_skew_degrees: '2' } }, /must be a number/],
        [{ settings: 5 }, /settings must be an object/],
        [{ mode: 101 }, /unknown option "mode"/],
    ]) {
        assert.throws(() => voc.assess(page, options), (e) => e instanceof VelmoraError &&
            e.status === Status.INVALID_ARGUMENT && pattern.test(e.message), JSON.stringify(options));
    }
    assert.throws(() => voc.assess({ ...page, channels: 2 }), VelmoraError);
    assert.throws(() => voc.assess({ data: page.data, width: COLS + 1, height: ROWS, channels: 1 }), VelmoraError);
});

test('assess gives back every block it takes, also when it fails', () => {
    const page = drawPage('glare');
    voc.assess(page);
    const baseline = voc._heapInUse();
    for (let round = 0; round < 3; round += 1) {
        voc.assess(page);
        voc.assess(page, { settings: { min_margin_px: 5 } });
        voc.defaultAssessSettings();
        voc.defaultAssessSettings('deep');
        voc.assess(page, { settings: { engine: 'deep' } });
        assert.throws(() => voc.assess(page, { settings: { engine: 'paddle' } }), VelmoraError);
        assert.throws(() => voc.assess({ data: new Uint8Array(0), width: 1, height: 1, channels: 1 }), VelmoraError);
        // Refused by the library itself, after the pixels are on the heap.
        assert.throws(() => voc.assess(page, { settings: { max_skew_degrees: NaN } }), VelmoraError);
        assert.equal(voc._heapInUse(), baseline, `round ${round}`);
    }
});

test('names and codes of assess are the header\'s', () => {
    const { COUNT: engines, ...engineCodes } = headerMacros('VELMORA_ENGINE_');
    assert.deepEqual(Object.fromEntries(Object.entries(Engine).map(([k, v]) => [k.toUpperCase(), v])), engineCodes);
    assert.equal(engines, Object.keys(Engine).length);
    const reasons = headerMacros('VELMORA_REASON_');
    const { COUNT, ...codes } = reasons;
    assert.deepEqual(Object.fromEntries(Object.entries(Reason).map(([k, v]) => [k.toUpperCase(), v])), codes);
    assert.equal(COUNT, Object.keys(Reason).length);
    assert.deepEqual(Object.fromEntries(Object.entries(Edge).map(([k, v]) => [k.toUpperCase(), v])),
        headerMacros('VELMORA_EDGE_'));
    const fields = headerFields('VelmoraAssessment');
    assert.deepEqual(fields.slice(0, 4), ['size', 'ready', 'score', 'reasons']);
    assert.deepEqual(Object.keys(results.clean.measures), fields.slice(4));
    assert.deepEqual(['size', ...Object.keys(voc.defaultAssessSettings())], headerFields('VelmoraAssessSettings'));
    assert.deepEqual(Object.keys(results.clean), ['ready', 'score', 'reasons', 'advice', 'without_text', 'measures', 'findings']);
});
