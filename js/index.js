// The package in browsers, workers and bundlers: the module is fetched from beside this file (a
// bundler that understands `new URL(..., import.meta.url)` copies it into its output).
import { compileBytes, makeLoad } from './core.js';

export { DefectKind, Edge, Engine, Mode, Reason, Status, VelmoraError } from './core.js';

const defaultWasm = new URL('./velmora_ocr_core.wasm', import.meta.url);

async function compileResponse(response) {
    const answer = await response;
    if (!answer.ok) throw new Error(`cannot load ${answer.url}: HTTP ${answer.status}`);
    // Streaming compilation needs the application/wasm type; other servers get the bytes path.
    if (typeof WebAssembly.compileStreaming === 'function' &&
        (answer.headers.get('content-type') || '').startsWith('application/wasm')) {
        return WebAssembly.compileStreaming(answer);
    }
    return WebAssembly.compile(await answer.arrayBuffer());
}

function compileFrom(wasm = defaultWasm) {
    const compiled = compileBytes(wasm);
    if (compiled !== null) return compiled;
    if (typeof wasm === 'string' || wasm instanceof URL) return compileResponse(fetch(wasm));
    return compileResponse(wasm);
}

/** Instantiates the library; see index.d.ts. */
export const load = makeLoad(compileFrom);
