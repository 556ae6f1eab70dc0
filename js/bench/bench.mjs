// Speed of the package under node against the native library on the same machine, on the same
// RGBA pages (640 x 480, 1920 x 1080, 4000 x 3000), and the size of the .wasm, raw and gzipped.
// Not a test: it prints a table. Run by scripts/bench-wasm.sh.
//   node js/bench/bench.mjs PACKAGE_DIR NATIVE_LIBRARY
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { cpus, tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

const [packageDir, nativeLibrary] = process.argv.slice(2);
const { load } = await import(join(packageDir, 'node.js'));
const voc = await load();

// A scanned page: light paper with grain, lines of dark strokes, a few specks.
function page(width, height) {
    const data = new Uint8Array(width * height * 4);
    let seed = 12345;
    const random = () => {
        seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
        return seed / 4294967296;
    };
    for (let i = 0; i < width * height; i += 1) {
        const v = 205 + Math.floor(random() * 21);
        data.fill(v, i * 4, i * 4 + 3);
        data[i * 4 + 3] = 255;
    }
    const line = Math.max(12, Math.round(height / 60));
    for (let y = 2 * line; y + line < height - 2 * line; y += 2 * line) {
        for (let x = 2 * line; x < width - 2 * line; x += Math.ceil(line / 2)) {
            if (random() < 0.35) continue;
            const w = 1 + Math.floor(random() * (line / 3));
            for (let yy = y; yy < y + line; yy += 1) {
                for (let xx = x; xx < Math.min(width, x + w); xx += 1) data.fill(25, (yy * width + xx) * 4, (yy * width + xx) * 4 + 3);
            }
        }
    }
    for (let s = 0; s < 50; s += 1) {
        const at = (Math.floor(random() * height) * width + Math.floor(random() * width)) * 4;
        data.fill(0, at, at + 3);
    }
    return { data, width, height, channels: 4 };
}

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    const mid = sorted.length >> 1;
    return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

const sizes = [[640, 480, 101], [1920, 1080, 41], [4000, 3000, 11]];
const mode = 101;
const rounds = 3;
const dir = mkdtempSync(join(tmpdir(), 'velmora-bench-'));
const images = [];
const manifest = [];
for (const [width, height, runs] of sizes) {
    const image = page(width, height);
    const raw = join(dir, `${width}x${height}.raw`);
    writeFileSync(raw, image.data);
    manifest.push({ raw, width, height, mode, runs });
    images.push({ image, runs });
    voc.detectDefects(image, { mode });  // warm-up: compiles the hot paths, grows the heap
}
writeFileSync(join(dir, 'manifest.json'), JSON.stringify(manifest));
const helper = fileURLToPath(new URL('./native_timing.py', import.meta.url));

// Rounds of both, alternating, and the best median of each: a busy machine slows some rounds.
const wasmBest = sizes.map(() => Infinity);
const nativeBest = sizes.map(() => Infinity);
for (let round = 0; round < rounds; round += 1) {
    images.forEach(({ image, runs }, i) => {
        const times = [];
        for (let r = 0; r < runs; r += 1) {
            const start = performance.now();
            voc.detectDefects(image, { mode });
            times.push(performance.now() - start);
        }
        wasmBest[i] = Math.min(wasmBest[i], median(times));
    });
    const native = JSON.parse(execFileSync('/usr/bin/python3', [helper, nativeLibrary, join(dir, 'manifest.json')], { encoding: 'utf8' }));
    native.forEach((ms, i) => { nativeBest[i] = Math.min(nativeBest[i], ms); });
}
rmSync(dir, { recursive: true, force: true });
const rows = sizes.map(([width, height], i) => ({ size: `${width} × ${height}`, wasm: wasmBest[i], native: nativeBest[i] }));

const wasm = readFileSync(join(packageDir, 'velmora_ocr_core.wasm'));
console.log(`CPU: ${cpus()[0].model}; node ${process.version}`);
console.log(`mode ${mode}, RGBA, the best of ${rounds} medians of several calls (the package's time includes copying the pixels onto its heap)\n`);
console.log('| size | native ms | wasm ms | wasm / native |');
console.log('|---|---|---|---|');
for (const row of rows) {
    console.log(`| ${row.size} | ${row.native.toFixed(2)} | ${row.wasm.toFixed(2)} | ${(row.wasm / row.native).toFixed(2)} × |`);
}
console.log(`\nvelmora_ocr_core.wasm: ${wasm.length} bytes, ${gzipSync(wasm, { level: 9 }).length} bytes gzipped (level 9)`);
