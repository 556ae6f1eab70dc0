// Types of the package under require(): load() alone, at first; the package's other exports
// (index.d.ts) join it once the first load() has resolved.
import type { LoadOptions, Velmora } from './index.js' with { 'resolution-mode': 'import' };

export declare function load(options?: LoadOptions): Promise<Velmora>;
