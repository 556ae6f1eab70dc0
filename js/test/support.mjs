// Shared by the package's tests: where the built package and the native library are, the native
// reference run, seeded random images, and the header's names.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = fileURLToPath(new URL('../..', import.meta.url));
// The staged package of scripts/build-wasm.sh, and the native build (the library and the
// velmora-ocr tool) that stage 80 names.
export const packageDir = process.env.VELMORA_WASM_PACKAGE || join(root, 'build/wasm/package');
const nativeBuild = process.env.VELMORA_NATIVE_BUILD || join(root, 'build/test');
export const nativeLibrary = join(nativeBuild, 'src/libvelmora_ocr_core.so');
export const velmoraOcr = join(nativeBuild, 'tools/velmora-ocr');

// A fresh folder, removed when the test file's process ends.
const scratchDirs = [];
process.on('exit', () => {
    for (const dir of scratchDirs) rmSync(dir, { recursive: true, force: true });
});
export function scratch(prefix = 'velmora-js-') {
    const dir = mkdtempSync(join(tmpdir(), prefix));
    scratchDirs.push(dir);
    return dir;
}

// Runs js/test/native_reference.py over the manifest; returns its result document.
export function runNative(manifest, dir = scratch()) {
    const manifestPath = join(dir, 'manifest.json');
    const resultPath = join(dir, 'result.json');
    // Infinities and NaN as the strings Python's float() reads.
    writeFileSync(manifestPath, JSON.stringify(manifest, (key, value) =>
        (typeof value === 'number' && !Number.isFinite(value) ? String(value) : value)));
    const helper = fileURLToPath(new URL('./native_reference.py', import.meta.url));
    const run = spawnSync('/usr/bin/python3', [helper, nativeLibrary, manifestPath, resultPath], {
        encoding: 'utf8',
    });
    if (run.status !== 0) throw new Error(`native reference failed: ${run.stderr || run.error}`);
    return JSON.parse(readFileSync(resultPath, 'utf8'));
}

// A small fast generator (mulberry32), so that every run draws the same images.
export function randomSource(seed) {
    let state = seed >>> 0;
    const next = () => {
        state = (state + 0x6d2b79f5) >>> 0;
        let t = state;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
    next.int = (n) => Math.floor(next() * n);
    next.pick = (list) => list[next.int(list.length)];
    return next;
}

// An image that gives every detector something to find: a mid-gray page with ink strokes,
// specks, all-dark and all-bright patches, or plain noise, or a flat page.
export function randomImage(random, width, height, channels) {
    const data = new Uint8Array(width * height * channels);
    const style = random.int(4);
    const gray = (x, y, v) => {
        const at = (y * width + x) * channels;
        for (let c = 0; c < Math.min(channels, 3); c += 1) data[at + c] = v;
        if (channels === 4) data[at + 3] = random.int(256);
    };
    if (style === 0) {
        for (let i = 0; i < data.length; i += 1) data[i] = random.int(256);
        return { data, width, height, channels };
    }
    const base = style === 1 ? 128 : 40 + random.int(180);
    for (let y = 0; y < height; y += 1) for (let x = 0; x < width; x += 1) gray(x, y, base + random.int(9) - 4);
    if (style === 3) return { data, width, height, channels };
    const patches = 1 + random.int(6);
    for (let p = 0; p < patches && width && height; p += 1) {
        const w = 1 + random.int(45), h = 1 + random.int(45);
        const x0 = random.int(width), y0 = random.int(height);
        const v = random.pick([0, 10, 49, 50, 251, 255, 20 + random.int(200)]);
        for (let y = y0; y < Math.min(height, y0 + h); y += 1) {
            for (let x = x0; x < Math.min(width, x0 + w); x += 1) gray(x, y, v);
        }
    }
    const specks = random.int(40);
    for (let s = 0; s < specks && width && height; s += 1) {
        gray(random.int(width), random.int(height), random.pick([0, 29, 30, 225, 226, 255]));
    }
    return { data, width, height, channels };
}

// The macros of the public header with the given prefix, as {NAME: value}.
export function headerMacros(prefix) {
    const header = readFileSync(join(root, 'include/velmora_ocr_core.h'), 'utf8');
    const found = {};
    for (const match of header.matchAll(new RegExp(`#define ${prefix}(\\w+) (\\d+)`, 'g'))) {
        found[match[1]] = Number(match[2]);
    }
    return found;
}

// Settings drawn at and around every boundary, some out of range; each field given or left to
// its default. Block sides of 1 to 3 only on small images, where they stay quick.
export function randomSettings(random, pixels) {
    const small = pixels <= 10000;
    const choices = {
        blur_threshold: [150, 0, 1, 149.99, 150.01, 1e6, Infinity, -Infinity, NaN, -5],
        impulse_low: [30, 0, 1, 128, 255, 256, -1, 257],
        impulse_high: [225, -1, 0, 1, 128, 254, 255, 256, -2],
        dark_threshold: [50, 0, 1, 49, 51, 255, 256, -1, 257],
        dark_block: [20, 7, 19, 21, 64, 1000, 0, -3, ...(small ? [1, 2, 3] : [])],
        bright_threshold: [251, 0, 1, 250, 255, 256, -1, 257],
        bright_block: [10, 7, 9, 11, 19, 21, 64, 1000, 0, ...(small ? [1, 2, 3] : [])],
    };
    const settings = {};
    for (const [name, values] of Object.entries(choices)) {
        if (random() < 0.5) settings[name] = random.pick(values);
    }
    return settings;
}

// The four bytes of a float, as a number: equal bits compare equal, NaN included.
export function floatBits(value) {
    const view = new DataView(new ArrayBuffer(4));
    view.setFloat32(0, value === null ? NaN : value, true);
    return view.getUint32(0, true);
}

// The fields of a struct of the public header, in order.
export function headerFields(struct) {
    const header = readFileSync(join(root, 'include/velmora_ocr_core.h'), 'utf8');
    const body = header.match(new RegExp(`typedef struct ${struct} \\{([\\s\\S]*?)\\} ${struct};`))[1];
    return [...body.replace(/\/\*[\s\S]*?\*\//g, '').matchAll(/\b(\w+);/g)].map((m) => m[1]);
}

export function toRecord(defect) {
    return [defect.x, defect.y, defect.width, defect.height, defect.code];
}
