// The package under node: the module is read from beside this file (node's fetch takes no file
// URLs).
import { readFile } from 'node:fs/promises';

import { compileBytes, makeLoad } from './core.js';

export { DefectKind, Edge, Engine, Mode, Reason, Status, VelmoraError } from './core.js';

const defaultWasm = new URL('./velmora_ocr_core.wasm', import.meta.url);

async function compileFrom(wasm = defaultWasm) {
    const compiled = compileBytes(wasm);
    if (compiled !== null) return compiled;
    if (typeof wasm === 'string' || wasm instanceof URL) return WebAssembly.compile(await readFile(wasm));
    if (typeof Response === 'function' && (wasm instanceof Response || wasm instanceof Promise)) {
        return WebAssembly.compile(await (await wasm).arrayBuffer());
    }
    throw new TypeError('wasm must be a WebAssembly.Module, bytes, a Response, a URL or a path');
}

/** Instantiates the library; see index.d.ts. */
export const load = makeLoad(compileFrom);
