// The package against the native library, computed in the same run: the sample pages and seeded
// random images through every mode, enlargements, and the errors; and no call leaves a block on
// the WebAssembly heap.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test, before } from 'node:test';

import {
    floatBits, headerFields, headerMacros, packageDir, randomImage, randomSettings, randomSource, root,
    runNative, scratch, toRecord, velmoraOcr,
} from './support.mjs';

const { load, DefectKind, Mode, Status, VelmoraError } = await import(join(packageDir, 'node.js'));

const MODES = [-1, 0, 1, 2, 3, 4, 5, 100, 101, 102];

function rgba(image) {
    const { width, height, channels } = image;
    const data = new Uint8Array(width * height * 4);
    for (let i = 0; i < width * height; i += 1) {
        for (let c = 0; c < 3; c += 1) data[i * 4 + c] = image.data[i * channels + (channels === 1 ? 0 : c)];
        data[i * 4 + 3] = (i * 37) & 255;
    }
    return { data, width, height };  // no channels: read as RGBA, like an ImageData
}

describe('against the native library', () => {
    const dir = scratch();
    const images = [];  // {name, image}
    const samplePages = [];  // {name, image}: the sample pages as the tool reads them
    const cases = [];   // what the native side runs, with the image it ran on
    let native;

    before(() => {
        const samples = readdirSync(join(root, 'samples')).filter((f) => f.endsWith('.png')).sort();
        const decoded = runNative({
            decode: samples.map((f, i) => ({ png: join(root, 'samples', f), raw: join(dir, `sample-${i}.raw`) })),
        }, dir).decoded;
        samples.forEach((f, i) => {
            const image = { ...decoded[i], data: new Uint8Array(readFileSync(join(dir, `sample-${i}.raw`))) };
            images.push({ name: f, image }, { name: `${f} as RGBA`, image: { ...rgba(image), channels: 4 } });
            samplePages.push({ name: f, image });
        });
        const random = randomSource(20261224);
        const sizes = [[0, 0], [0, 7], [7, 0], [1, 1], [2, 3], [3, 2], [16, 9], [17, 13], [20, 20],
            [21, 41], [33, 19], [47, 60], [64, 48], [100, 61], [333, 97], [97, 1203], [640, 480], [1001, 703]];
        for (const [width, height] of sizes) {
            for (const channels of [1, 3, 4]) {
                images.push({ name: `random ${width} x ${height} x ${channels}`, image: randomImage(random, width, height, channels) });
            }
        }
        images.forEach(({ image }, i) => {
            const raw = join(dir, `image-${i}.raw`);
            writeFileSync(raw, image.data);
            const shape = { raw, width: image.width, height: image.height, channels: image.channels };
            for (const mode of MODES) cases.push({ index: i, mode, native: { op: 'detect', mode, ...shape } });
            // The defaults (no settings), then settings drawn around every boundary.
            for (let k = 0; k < 6; k += 1) {
                const mode = k < 2 ? 101 : random.pick(MODES);
                const settings = k === 0 ? undefined : randomSettings(random, image.width * image.height);
                cases.push({ index: i, mode, settings, native: { op: 'analyze', mode, settings: settings ?? null, ...shape } });
            }
            const grow = [[image.width + random.int(30), image.height + random.int(30)],
                [image.width, image.height], [Math.max(0, image.width - 1), image.height + 5]];
            for (const [cols, rows] of grow) {
                const white = random() < 0.5;
                cases.push({ index: i, cols, rows, white,
                    native: { op: 'extend', cols, rows, white, out: join(dir, `extend-${cases.length}.raw`), ...shape } });
            }
        });
        native = runNative({ cases: cases.map((c) => c.native) }, dir).results;
    });

    test('defect records equal the native ones for every image and mode', async () => {
        const voc = await load();
        let compared = 0;
        cases.forEach((c, k) => {
            if (c.native.op !== 'detect') return;
            const { name, image } = images[c.index];
            const expected = native[k];
            assert.equal(expected.status, Status.OK, name);
            const got = voc.detectDefects(image, { mode: c.mode }).map(toRecord);
            assert.deepEqual(got, expected.records, `${name}, mode ${c.mode}`);
            compared += 1;
        });
        assert.ok(compared > 500);
        // The fixtures are not all trivial: some mode finds each kind somewhere.
        const kinds = new Set(native.flatMap((r) => (r.records || []).map((rec) => rec[4])));
        assert.deepEqual([...kinds].sort(), [1, 2, 3, 4]);
    });

    test('analyze gives the native records and scores, the variance bit for bit, for random settings', async () => {
        const voc = await load();
        let refused = 0;
        let measured = 0;
        cases.forEach((c, k) => {
            if (c.native.op !== 'analyze') return;
            const { name, image } = images[c.index];
            const what = `${name}, mode ${c.mode}, settings ${JSON.stringify(c.settings, (key, v) => (typeof v === 'number' ? String(v) : v))}`;
            const expected = native[k];
            const options = { mode: c.mode, settings: c.settings };
            if (expected.status !== Status.OK) {
                // Refused settings name the field the native library names, with its value.
                assert.throws(() => voc.analyze(image, options),
                    (e) => e instanceof VelmoraError && e.status === expected.status &&
                        e.field === expected.field &&
                        (expected.field === undefined ||
                            e.message.includes(`: invalid argument: settings.${expected.field} must be `) &&
                            e.message.endsWith(`, not ${String(c.settings[expected.field])}`)), what);
                refused += 1;
                return;
            }
            const { defects, scores } = voc.analyze(image, options);
            assert.deepEqual(defects.map(toRecord), expected.records, what);
            const want = expected.scores;
            assert.deepEqual(scores, {
                blur_variance: scores.blur_variance, impulse_count: want.impulse_count,
                dark_blocks: want.dark_blocks, bright_blocks: want.bright_blocks,
                dark_pixels: want.dark_pixels, bright_pixels: want.bright_pixels,
            }, what);
            // Null where the native variance is a NaN (blur did not run); else the same float.
            const nativeVariance = new Float32Array(new Uint32Array([want.blur_variance_bits]).buffer)[0];
            if (scores.blur_variance === null) assert.ok(Number.isNaN(nativeVariance), what);
            else assert.equal(floatBits(scores.blur_variance), want.blur_variance_bits, what);
            if (c.settings !== undefined) {
                assert.deepEqual(voc.detectDefects(image, options).map(toRecord), expected.records, what);
            }
            if (scores.blur_variance !== null) measured += 1;
        });
        // Both the refusals and the measurements were exercised.
        assert.ok(refused > 20 && measured > 100, `${refused} refused, ${measured} measured`);
    });

    test('records, scores and settings are those of the velmora-ocr tool\'s JSON', async () => {
        const voc = await load();
        const runs = [
            [[], {}],
            [['--mode', 'noise'], { mode: 'noise' }],
            [['--mode', 'blur', '--blur-threshold', '12345.5'], { mode: 'blur', settings: { blur_threshold: 12345.5 } }],
            [['--dark-block', '10', '--dark-threshold', '60', '--bright-threshold', '200', '--bright-block', '5',
                '--impulse-range', '10:240'],
            { settings: { dark_block: 10, dark_threshold: 60, bright_threshold: 200, bright_block: 5, impulse_low: 10, impulse_high: 240 } }],
        ];
        for (const [args, options] of runs) {
            const report = JSON.parse(execFileSync(velmoraOcr,
                ['check', '--json', ...args, ...samplePages.map(({ name }) => join(root, 'samples', name))], { encoding: 'utf8' }));
            assert.deepEqual(report.settings, { ...voc.defaultSettings(), ...options.settings }, args.join(' '));
            samplePages.forEach(({ name, image }, i) => {
                const { defects, scores } = voc.analyze(image, options);
                const file = report.files[i];
                assert.deepEqual({ defects, scores }, { defects: file.records, scores: file.scores }, `${name} ${args.join(' ')}`);
            });
        }
    });

    test('enlarged pixels equal the native ones, and refusals match', async () => {
        const voc = await load();
        cases.forEach((c, k) => {
            if (c.native.op !== 'extend') return;
            const { name, image } = images[c.index];
            const what = `${name} to ${c.cols} x ${c.rows}${c.white ? ' white' : ''}`;
            if (native[k].status !== Status.OK) {
                assert.throws(() => voc.extend(image, { cols: c.cols, rows: c.rows, white: c.white }),
                    (e) => e instanceof VelmoraError && e.status === native[k].status, what);
                return;
            }
            const got = voc.extend(image, { cols: c.cols, rows: c.rows, white: c.white });
            const channels = image.channels ?? 4;
            assert.deepEqual([got.width, got.height, got.channels], [c.cols, c.rows, channels], what);
            const expected = readFileSync(c.native.out);
            // The library writes red, green and blue; the package makes the fourth byte opaque.
            for (let i = 0; i < got.data.length; i += 1) {
                const want = channels === 4 && i % 4 === 3 ? 255 : expected[i];
                if (got.data[i] !== want) assert.fail(`${what}: byte ${i} is ${got.data[i]}, native ${want}`);
            }
        });
    });
});

describe('errors', () => {
    const ok = { data: new Uint8Array(12), width: 2, height: 2, channels: 3 };
    const refused = [
        ['no image', null, {}],
        ['data not bytes', { data: [1, 2, 3], width: 1, height: 1, channels: 3 }, {}],
        ['data too short', { data: new Uint8Array(11), width: 2, height: 2, channels: 3 }, {}],
        ['data too long', { data: new Uint8Array(13), width: 2, height: 2, channels: 3 }, {}],
        ['two channels', { data: new Uint8Array(8), width: 2, height: 2, channels: 2 }, {}],
        ['negative width', { data: new Uint8Array(0), width: -1, height: 0, channels: 1 }, {}],
        ['2^31 bytes', { data: new Uint8Array(0), width: 32768, height: 16384, channels: 4 }, {}],
        ['fractional height', { data: new Uint8Array(3), width: 1, height: 1.5, channels: 1 }, {}],
        ['unknown mode name', ok, { mode: 'everything' }],
        ['fractional mode', ok, { mode: 1.5 }],
        ['mode beyond 32 bits', ok, { mode: 2 ** 31 }],
        ['unknown option', ok, { mod: 1 }],
        ['unknown setting', ok, { settings: { blurThreshold: 90 } }],
        ['fractional block side', ok, { settings: { dark_block: 1.5 } }],
        ['setting as text', ok, { settings: { blur_threshold: '90' } }],
        ['settings not an object', ok, { settings: 90 }],
    ];

    test('refused detection arguments throw VelmoraError with the invalid-argument status', async () => {
        const voc = await load();
        for (const [what, image, options] of refused) {
            for (const call of [voc.detectDefects, voc.analyze]) {
                assert.throws(() => call(image, options),
                    (e) => e instanceof VelmoraError && e instanceof Error && e.status === Status.INVALID_ARGUMENT &&
                        e.name === 'VelmoraError' && e.message.length > 0, `${call.name}: ${what}`);
            }
        }
        // Out of range for the library: the field it refuses, by name, with the values it takes;
        // the first in the struct's order when several are.
        const named = [
            [{ dark_block: 0 }, 'dark_block', 'settings.dark_block must be 1 or more, not 0'],
            [{ bright_block: 0, impulse_high: 256 }, 'impulse_high', 'settings.impulse_high must be -1 to 255, not 256'],
            [{ blur_threshold: NaN }, 'blur_threshold', 'settings.blur_threshold must be any number but NaN, not NaN'],
        ].map(([settings, field, message]) => [settings, field,
            `cannot analyze a 2 x 2 image of 3 channels: invalid argument: ${message}`]);
        for (const [settings, field, message] of named) {
            assert.throws(() => voc.analyze(ok, { settings }),
                (e) => e instanceof VelmoraError && e.status === Status.INVALID_ARGUMENT && e.field === field &&
                    e.message === message, field);
        }
        // A value the package refuses before the library sees it is not named as a field.
        assert.throws(() => voc.analyze(ok, { settings: { dark_block: 1.5 } }),
            (e) => e instanceof VelmoraError && e.field === undefined);
    });

    test('refused enlargements carry the library\'s status and message', async () => {
        const voc = await load();
        const cases = [
            ['smaller', { cols: 1, rows: 2 }, /cannot extend a 2 x 2 image to 1 x 2: invalid argument/],
            ['negative', { cols: -3, rows: 2 }, /cols must be an integer/],
            ['missing rows', { cols: 3 }, /rows must be an integer/],
            ['oversized', { cols: 50000, rows: 50000 }, /2\^31 bytes or more/],
        ];
        for (const [what, options, message] of cases) {
            assert.throws(() => voc.extend(ok, options),
                (e) => e instanceof VelmoraError && e.status === Status.INVALID_ARGUMENT && message.test(e.message), what);
        }
    });

    test('an allocation the heap cannot hold is an out-of-memory error and leaves the module usable', async () => {
        // Its own instance: the heap this grows stays grown.
        const voc = await load({ wasm: readFileSync(join(packageDir, 'velmora_ocr_core.wasm')) });
        const before = voc._heapInUse();
        // A gray block of 3 x 26750 x 26750 bytes: under the library's 2^31-byte limit, but more
        // than the 2 GiB heap has left beside what it already holds.
        assert.throws(() => voc.extend({ data: new Uint8Array(1), width: 1, height: 1, channels: 1 }, { cols: 26750, rows: 26750 }),
            (e) => e instanceof VelmoraError && e.status === Status.OUT_OF_MEMORY);
        assert.equal(voc._heapInUse(), before);
        assert.deepEqual(voc.detectDefects(ok, { mode: 3 }).map(toRecord), [[0, 0, 2, 2, 3]]);
    });
});

test('no call leaves a block on the WebAssembly heap, also when it fails', async () => {
    const voc = await load();
    const random = randomSource(7);
    const image = randomImage(random, 130, 70, 3);
    const baseline = voc._heapInUse();
    for (let round = 0; round < 3; round += 1) {
        voc.detectDefects(image);
        voc.detectDefects(image, { mode: 'dark' });
        voc.extend(image, { cols: 200, rows: 90, white: true });
        voc.analyze(image, { settings: { dark_block: 7, blur_threshold: 90 } });
        voc.defaultSettings();
        assert.throws(() => voc.analyze(image, { settings: { bright_block: 0 } }), VelmoraError);
        assert.throws(() => voc.extend(image, { cols: 10, rows: 10 }), VelmoraError);
        assert.throws(() => voc.detectDefects({ ...image, channels: 2 }), VelmoraError);
        assert.equal(voc._heapInUse(), baseline, `round ${round}`);
    }
});

test('names and codes are the header\'s', async () => {
    const kinds = headerMacros('VELMORA_DEFECT_');
    assert.deepEqual(
        Object.fromEntries(Object.entries(DefectKind).map(([name, code]) => [name.toUpperCase(), code])), kinds);
    assert.deepEqual(Status, headerMacros('VELMORA_STATUS_'));
    assert.equal(Mode.all, headerMacros('VELMORA_MODE_').ALL_ABOVE + 1);
    assert.deepEqual([Mode.noise, Mode.dark, Mode.blur, Mode.bright],
        [kinds.IMPULSE_NOISE, kinds.DARK_REGION, kinds.BLUR, kinds.BRIGHT_REGION]);
    const voc = await load();
    const { scores } = voc.analyze({ data: new Uint8Array(3), width: 1, height: 1, channels: 3 });
    assert.deepEqual(['size', ...Object.keys(scores)], headerFields('VelmoraScores'));
    assert.deepEqual(['size', ...Object.keys(voc.defaultSettings())], headerFields('VelmoraSettings'));
});

test('defaultSettings gives the fixed thresholds', async () => {
    const voc = await load();
    assert.deepEqual(voc.defaultSettings(), {
        blur_threshold: 150, impulse_low: 30, impulse_high: 225, dark_threshold: 50, dark_block: 20,
        bright_threshold: 251, bright_block: 10,
    });
});

describe('load', () => {
    test('load() gives one shared instance; other sources give their own', async () => {
        const [a, b] = await Promise.all([load(), load()]);
        assert.equal(a, b);
        const bytes = readFileSync(join(packageDir, 'velmora_ocr_core.wasm'));
        const own = await load({ wasm: await WebAssembly.compile(bytes) });
        assert.notEqual(own, a);
        const fromPath = await load({ wasm: join(packageDir, 'velmora_ocr_core.wasm') });
        const page = { data: new Uint8Array(400 * 3).fill(200), width: 20, height: 20, channels: 3 };
        assert.deepEqual(fromPath.detectDefects(page), own.detectDefects(page));
    });

    test('the browser entry compiles a Response, streaming or not, and refuses a failed one', async () => {
        const browserEntry = await import(join(packageDir, 'index.js'));
        const bytes = readFileSync(join(packageDir, 'velmora_ocr_core.wasm'));
        const page = { data: new Uint8Array(400).fill(90), width: 20, height: 20, channels: 1 };
        const expected = (await load()).detectDefects(page);
        for (const type of ['application/wasm', 'application/octet-stream']) {
            const voc = await browserEntry.load({ wasm: new Response(bytes, { headers: { 'content-type': type } }) });
            assert.deepEqual(voc.detectDefects(page), expected, type);
        }
        await assert.rejects(browserEntry.load({ wasm: new Response('gone', { status: 404 }) }), /HTTP 404/);
    });

    test('a source that is not the module rejects', async () => {
        await assert.rejects(load({ wasm: new Uint8Array([0, 97, 115, 109, 9, 9, 9, 9]) }));
        await assert.rejects(load({ wasm: join(packageDir, 'no-such.wasm') }), /ENOENT/);
        await assert.rejects(load({ wasm: 42 }), TypeError);
    });
});
