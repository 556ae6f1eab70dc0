// The package's interface over the WebAssembly module, shared by the browser and node entries:
// pixels are copied onto the module's heap, one status-returning entry point runs, the results
// are copied out, and every block is given back before the call returns, also when it fails.
import createVelmoraModule from './velmora_ocr_core.mjs';

/** Status codes of the library, as `VelmoraError.status`. */
export const Status = Object.freeze({
    OK: 0,
    INVALID_ARGUMENT: 1,
    OUT_OF_MEMORY: 2,
    INTERNAL_ERROR: 3,
});

/** Defect kinds by name, with the library's codes: the four detectors', then the located
 * findings of assess (glare, shadow, text cut off at an edge). */
export const DefectKind = Object.freeze({
    impulse_noise: 1,
    dark_region: 2,
    blur: 3,
    bright_region: 4,
    glare: 5,
    shadow: 6,
    text_cutoff: 7,
    perspective: 8,
});

/** The reasons of a verdict to retake, by key, with the library's codes (bit 1 << code). */
export const Reason = Object.freeze({
    blurred: 0,
    motion_blur: 1,
    noisy: 2,
    dark: 3,
    faint: 4,
    text_too_small: 5,
    skewed: 6,
    text_cutoff: 7,
    document_cutoff: 8,
    glare: 9,
    uneven_lighting: 10,
    perspective: 11,
});

/** The engine presets of the verdict by key, with the library's codes (VELMORA_ENGINE_*): whose
 * predicted character accuracy the score is, and whose default thresholds apply. */
export const Engine = Object.freeze({
    tesseract: 0,
    deep: 1,
});

/** Edge bits of the measures text_cutoff_edges and document_cutoff_edges. */
export const Edge = Object.freeze({
    left: 1,
    top: 2,
    right: 4,
    bottom: 8,
});

/** The detector selections by name; any integer is accepted as a raw mode too. */
export const Mode = Object.freeze({
    noise: 1,
    dark: 2,
    blur: 3,
    bright: 4,
    all: 101,
});

// The fields of VelmoraSettings after its size (32 bytes in all) and of VelmoraScores (40); the
// module's build checks these offsets against the header (js/wasm/heap_in_use.c).
const SETTINGS_FIELDS = Object.freeze([
    ['blur_threshold', 4, 'float'],
    ['impulse_low', 8, 'int'],
    ['impulse_high', 12, 'int'],
    ['dark_threshold', 16, 'int'],
    ['dark_block', 20, 'int'],
    ['bright_threshold', 24, 'int'],
    ['bright_block', 28, 'int'],
]);
const SETTINGS_SIZE = 32;
const SCORES_SIZE = 40;
const SETTING_NAMES = SETTINGS_FIELDS.map(([name]) => name);

// The fields of VelmoraAssessSettings after its size (68 bytes in all: the thresholds are floats,
// engine a code, given and read as its key) and the measures of VelmoraAssessment after its
// verdict (160 bytes in all); checked against the header by js/wasm/heap_in_use.c as well.
const ASSESS_SETTINGS_FIELDS = Object.freeze([
    ...['min_text_height_px', 'min_sharpness', 'min_directional_sharpness', 'max_skew_degrees',
        'min_contrast', 'min_contrast_to_noise', 'max_speck_density', 'min_paper_level',
        'max_dark_fraction', 'max_lighting_spread', 'max_glare_fraction', 'min_margin_px',
        'max_dark_border_fraction', 'max_skew_spread_degrees',
    ].map((name, i) => [name, 4 + 4 * i, 'float']),
    ['engine', 60, 'engine'],
    ['min_expected_accuracy', 64, 'float'],
]);
const ASSESS_SETTINGS_SIZE = 68;
const ASSESS_SETTING_NAMES = ASSESS_SETTINGS_FIELDS.map(([name]) => name);
const MEASURE_FIELDS = Object.freeze([
    ['text_components', 16, 'int'],
    ['text_height_px', 20, 'float'],
    ['sharpness', 24, 'float'],
    ['directional_sharpness', 28, 'float'],
    ['skew_degrees', 32, 'float'],
    ['ink_level', 36, 'float'],
    ['paper_level', 40, 'float'],
    ['contrast', 44, 'float'],
    ['noise_sigma', 48, 'float'],
    ['contrast_to_noise', 52, 'float'],
    ['margin_left', 56, 'int'],
    ['margin_top', 60, 'int'],
    ['margin_right', 64, 'int'],
    ['margin_bottom', 68, 'int'],
    ['text_cutoff_edges', 72, 'uint'],
    ['document_cutoff_edges', 76, 'uint'],
    ['lighting_spread', 80, 'float'],
    ['glare_fraction', 84, 'float'],
    ['speck_density', 88, 'float'],
    ['dark_fraction', 92, 'float'],
    ['dark_border_left', 96, 'float'],
    ['dark_border_top', 100, 'float'],
    ['dark_border_right', 104, 'float'],
    ['dark_border_bottom', 108, 'float'],
    ['skew_top_degrees', 112, 'float'],
    ['skew_bottom_degrees', 116, 'float'],
    ['skew_left_degrees', 120, 'float'],
    ['skew_right_degrees', 124, 'float'],
    ['skew_spread_degrees', 128, 'float'],
    ['stroke_width_px', 132, 'float'],
    ['ink_flip_fraction', 136, 'float'],
    ['binarized_noise', 140, 'float'],
    ['merged_ink_fraction', 144, 'float'],
    ['tile_contrast_low', 148, 'float'],
    ['tile_contrast_to_noise_low', 152, 'float'],
    ['faint_text_share', 156, 'float'],
]);
const ASSESSMENT_SIZE = 160;
const REASON_KEYS = Object.freeze(Object.fromEntries(Object.entries(Reason).map(([k, v]) => [v, k])));

const KIND_NAMES = Object.freeze(Object.fromEntries(Object.entries(DefectKind).map(([k, v]) => [v, k])));

/** A refused argument, exhausted memory or an internal failure, with the library's status. */
export class VelmoraError extends Error {
    constructor(status, message, field) {
        super(message);
        this.name = 'VelmoraError';
        this.status = status;
        // The settings field the library refused, by its name in the C header; else undefined.
        if (field !== undefined) this.field = field;
    }
}

function refuse(message, field) {
    return new VelmoraError(Status.INVALID_ARGUMENT, message, field);
}

function isInt32(value) {
    return Number.isInteger(value) && value >= -2147483648 && value <= 2147483647;
}

function nonNegativeSize(name, value) {
    if (!Number.isInteger(value) || value < 0 || value > 2147483647) {
        throw refuse(`${name} must be an integer from 0 to 2147483647, not ${String(value)}`);
    }
    return value;
}

// The image as the library takes it: bytes, sizes and the distance between pixels. An object
// without `channels` (an ImageData) is RGBA.
function pixelsOf(image) {
    if (image === null || typeof image !== 'object') {
        throw refuse('image must be an ImageData or {data, width, height, channels}');
    }
    const { data } = image;
    if (!(data instanceof Uint8Array || data instanceof Uint8ClampedArray)) {
        throw refuse('image.data must be a Uint8Array or Uint8ClampedArray');
    }
    const width = nonNegativeSize('image.width', image.width);
    const height = nonNegativeSize('image.height', image.height);
    const channels = image.channels === undefined ? 4 : image.channels;
    if (channels !== 1 && channels !== 3 && channels !== 4) {
        throw refuse(`image.channels must be 1, 3 or 4, not ${String(channels)}`);
    }
    const expected = width * height * channels;
    // The library refuses buffers of 2^31 bytes or more; the heap could not take one anyway.
    if (expected >= 2 ** 31) {
        throw refuse(`${width} x ${height} pixels of ${channels} channels are 2^31 bytes or more`);
    }
    if (data.length !== expected) {
        throw refuse(
            `image.data holds ${data.length} bytes; ${width} x ${height} pixels of ` +
                `${channels} channels need ${expected}`,
        );
    }
    return { data, width, height, channels };
}

function modeOf(mode) {
    if (mode === undefined) return Mode.all;
    if (typeof mode === 'string') {
        if (Object.hasOwn(Mode, mode)) return Mode[mode];
        throw refuse(`unknown mode "${mode}" (all, noise, dark, blur, bright or a number)`);
    }
    if (!isInt32(mode)) throw refuse(`mode must be a name or a 32-bit integer, not ${String(mode)}`);
    return mode;
}

function optionsOf(options, known) {
    if (options === undefined) return {};
    if (options === null || typeof options !== 'object') throw refuse('options must be an object');
    for (const key of Object.keys(options)) {
        if (!known.includes(key)) throw refuse(`unknown option "${key}" (${known.join(', ')})`);
    }
    return options;
}

// The wrapper of one instantiated module.
function wrap(mod) {
    const messages = new Map();

    function statusMessage(status) {
        if (!messages.has(status)) messages.set(status, text(mod._status_message(status)));
        return messages.get(status);
    }

    function text(at) {
        const heap = mod.HEAPU8;
        let end = at;
        while (heap[end] !== 0) end += 1;
        return new TextDecoder().decode(heap.subarray(at, end));
    }

    // The library's own judgement of the settings at `at`: a VelmoraError naming the field it
    // refuses and the values it takes, after `what` (outAt: two words of scratch).
    function refuseSettings(at, outAt, settings, what) {
        if (mod._velmora_check_settings(at, outAt, outAt + 4) === 0) return;
        const field = text(mod.HEAPU32[outAt >> 2]);
        const accepted = text(mod.HEAPU32[(outAt + 4) >> 2]);
        throw refuse(`${what}: invalid argument: settings.${field} must be ${accepted}, not ${String(settings[field])}`,
            field);
    }

    function check(status, what) {
        if (status !== Status.OK) throw new VelmoraError(status, `${what}: ${statusMessage(status)}`);
    }

    function allocate(bytes) {
        if (bytes === 0) return 0;
        const at = mod._malloc(bytes);
        if (at === 0) {
            throw new VelmoraError(
                Status.OUT_OF_MEMORY,
                `cannot allocate ${bytes} bytes on the WebAssembly heap: ${statusMessage(Status.OUT_OF_MEMORY)}`,
            );
        }
        return at;
    }

    // Runs body(pixelsAt, outAt) with the image's pixels and eight bytes of out-pointers on the
    // heap, both freed afterwards whatever happens.
    function withImage(pixels, body) {
        const pixelsAt = allocate(pixels.data.length);
        let outAt = 0;
        try {
            outAt = allocate(8);
            mod.HEAPU8.set(pixels.data, pixelsAt);
            mod.HEAPU32[outAt >> 2] = 0;
            return body(pixelsAt, outAt);
        } finally {
            mod._free(outAt);
            mod._free(pixelsAt);
        }
    }

    function readRecords(recordsAt, count) {
        const ints = mod.HEAP32.subarray(recordsAt >> 2, (recordsAt >> 2) + count * 5);
        const defects = new Array(count);
        for (let i = 0, at = 0; i < count; i += 1, at += 5) {
            const code = ints[at + 4];
            defects[i] = {
                kind: KIND_NAMES[code],
                code,
                x: ints[at],
                y: ints[at + 1],
                width: ints[at + 2],
                height: ints[at + 3],
            };
        }
        return defects;
    }

    function readSettings(at) {
        const settings = {};
        for (const [name, offset, type] of SETTINGS_FIELDS) {
            settings[name] = type === 'float' ? mod.HEAPF32[(at + offset) >> 2] : mod.HEAP32[(at + offset) >> 2];
        }
        return settings;
    }

    function defaultSettings() {
        const at = allocate(SETTINGS_SIZE);
        try {
            mod._velmora_default_settings(at);
            return readSettings(at);
        } finally {
            mod._free(at);
        }
    }

    // The settings as the library reads them: its defaults, then the fields given. The library
    // checks the ranges; here only what cannot become a field is refused.
    function checkSettings(settings) {
        if (settings === undefined || settings === null) return null;
        if (typeof settings !== 'object') throw refuse('settings must be an object');
        for (const [name, value] of Object.entries(settings)) {
            const field = SETTINGS_FIELDS.find(([known]) => known === name);
            if (field === undefined) throw refuse(`unknown setting "${name}" (${SETTING_NAMES.join(', ')})`);
            if (value === undefined) continue;
            if (field[2] === 'float' ? typeof value !== 'number' : !isInt32(value)) {
                throw refuse(`settings.${name} must be ${field[2] === 'float' ? 'a number' : 'a 32-bit integer'}, not ${String(value)}`);
            }
        }
        return settings;
    }

    function writeSettings(at, settings) {
        mod._velmora_default_settings(at);
        for (const [name, offset, type] of SETTINGS_FIELDS) {
            const value = settings[name];
            if (value === undefined) continue;
            if (type === 'float') mod.HEAPF32[(at + offset) >> 2] = value;
            else mod.HEAP32[(at + offset) >> 2] = value;
        }
    }

    // As in the velmora-ocr tool's JSON: a variance the pass did not measure (NaN) is null, a
    // count it did not make stays -1.
    function readScores(at) {
        const int64 = (offset) => mod.HEAP32[(at + offset + 4) >> 2] * 4294967296 + (mod.HEAP32[(at + offset) >> 2] >>> 0);
        const variance = mod.HEAPF32[(at + 4) >> 2];
        return {
            blur_variance: Number.isNaN(variance) ? null : variance,
            impulse_count: mod.HEAP32[(at + 8) >> 2],
            dark_blocks: mod.HEAP32[(at + 12) >> 2],
            bright_blocks: mod.HEAP32[(at + 16) >> 2],
            dark_pixels: int64(24),
            bright_pixels: int64(32),
        };
    }

    function analyze(image, options) {
        const { mode, settings } = optionsOf(options, ['mode', 'settings']);
        const modeValue = modeOf(mode);
        const given = checkSettings(settings);
        const pixels = pixelsOf(image);
        return withImage(pixels, (pixelsAt, outAt) => {
            const structsAt = allocate(SETTINGS_SIZE + SCORES_SIZE);
            try {
                const settingsAt = given === null ? 0 : structsAt;
                const what = `cannot analyze a ${pixels.width} x ${pixels.height} image of ${pixels.channels} channels`;
                if (given !== null) {
                    writeSettings(settingsAt, given);
                    refuseSettings(settingsAt, outAt, given, what);
                }
                const scoresAt = structsAt + SETTINGS_SIZE;
                mod.HEAPU32[scoresAt >> 2] = SCORES_SIZE;
                const status = mod._try_analyze(modeValue, pixelsAt, pixels.height, pixels.width, pixels.channels,
                    settingsAt, outAt, outAt + 4, scoresAt);
                check(status, what);
                const recordsAt = mod.HEAPU32[outAt >> 2];
                try {
                    return { defects: readRecords(recordsAt, mod.HEAP32[(outAt + 4) >> 2]), scores: readScores(scoresAt) };
                } finally {
                    mod._release_block(recordsAt);
                }
            } finally {
                mod._free(structsAt);
            }
        });
    }

    function detectDefects(image, options) {
        const { mode, settings } = optionsOf(options, ['mode', 'settings']);
        if (settings !== undefined && settings !== null) return analyze(image, options).defects;
        const modeValue = modeOf(mode);
        const pixels = pixelsOf(image);
        return withImage(pixels, (pixelsAt, outAt) => {
            const status = mod._try_detect_defects(
                modeValue, pixelsAt, pixels.height, pixels.width, pixels.channels, outAt, outAt + 4);
            check(status, `cannot detect defects in a ${pixels.width} x ${pixels.height} image of ${pixels.channels} channels`);
            const recordsAt = mod.HEAPU32[outAt >> 2];
            try {
                return readRecords(recordsAt, mod.HEAP32[(outAt + 4) >> 2]);
            } finally {
                mod._release_block(recordsAt);
            }
        });
    }

    function extend(image, options) {
        const { cols, rows, white = false } = optionsOf(options, ['cols', 'rows', 'white']);
        const pixels = pixelsOf(image);
        const newCols = nonNegativeSize('cols', cols);
        const newRows = nonNegativeSize('rows', rows);
        return withImage(pixels, (pixelsAt, outAt) => {
            const status = mod._try_extend(
                pixelsAt, pixels.width, pixels.height, newCols, newRows, pixels.channels, white ? 1 : 0, outAt);
            check(status, `cannot extend a ${pixels.width} x ${pixels.height} image to ${newCols} x ${newRows}`);
            const blockAt = mod.HEAPU32[outAt >> 2];
            try {
                // The pixels lead the block; at one channel the block is three times as long.
                const length = newCols * newRows * pixels.channels;
                const data = mod.HEAPU8.slice(blockAt, blockAt + length);
                // The library writes no alpha: the added and the copied pixels come out opaque.
                if (pixels.channels === 4) for (let i = 3; i < length; i += 4) data[i] = 255;
                return { data, width: newCols, height: newRows, channels: pixels.channels };
            } finally {
                mod._release_block(blockAt);
            }
        });
    }

    // The presets' keys in code order, as velmora_engine_key gives them.
    function engineKeys() {
        const keys = [];
        for (let at = mod._velmora_engine_key(0); at !== 0; at = mod._velmora_engine_key(keys.length)) {
            let end = at;
            while (mod.HEAPU8[end] !== 0) end += 1;
            keys.push(new TextDecoder().decode(mod.HEAPU8.subarray(at, end)));
        }
        return keys;
    }

    // The code of a preset's key; refused with the keys for another.
    function engineCode(key) {
        const keys = engineKeys();
        const code = keys.indexOf(key);
        if (typeof key !== 'string' || code < 0) {
            throw refuse(`engine must be one of ${keys.join(', ')}, not ${String(key)}`, 'engine');
        }
        return code;
    }

    // Fills the struct at `at` with the defaults of the preset `key`.
    function fillDefaults(at, key) {
        check(mod._velmora_default_assess_settings_for(engineCode(key), at), `no preset ${key}`);
    }

    function defaultAssessSettings(engine = 'tesseract') {
        const at = allocate(ASSESS_SETTINGS_SIZE);
        try {
            fillDefaults(at, engine);
            const keys = engineKeys();
            const settings = {};
            for (const [name, offset, type] of ASSESS_SETTINGS_FIELDS) {
                settings[name] = type === 'engine' ? keys[mod.HEAP32[(at + offset) >> 2]] : mod.HEAPF32[(at + offset) >> 2];
            }
            return settings;
        } finally {
            mod._free(at);
        }
    }

    // The assess settings as the library reads them: the preset's defaults, then the fields given.
    function checkAssessSettings(settings) {
        if (settings === undefined || settings === null) return null;
        if (typeof settings !== 'object') throw refuse('settings must be an object');
        for (const [name, value] of Object.entries(settings)) {
            if (!ASSESS_SETTING_NAMES.includes(name)) {
                throw refuse(`unknown assess setting "${name}" (${ASSESS_SETTING_NAMES.join(', ')})`);
            }
            if (name === 'engine') {
                if (value !== undefined) engineCode(value);
            } else if (value !== undefined && typeof value !== 'number') {
                throw refuse(`settings.${name} must be a number, not ${String(value)}`);
            }
        }
        return settings;
    }

    // The library's sentence for a reason of the assessment at `at`, read from a buffer that
    // fits it (asked for its length first).
    function reasonAdvice(code, assessmentAt, settingsAt) {
        const length = mod._velmora_reason_advice(code, assessmentAt, settingsAt, 0, 0);
        if (length < 0) return REASON_KEYS[code] ?? `reason ${code}`;
        const textAt = allocate(length + 1);
        try {
            mod._velmora_reason_advice(code, assessmentAt, settingsAt, textAt, length + 1);
            return new TextDecoder().decode(mod.HEAPU8.subarray(textAt, textAt + length));
        } finally {
            mod._free(textAt);
        }
    }

    function assess(image, options) {
        const { settings } = optionsOf(options, ['settings']);
        const given = checkAssessSettings(settings);
        const pixels = pixelsOf(image);
        return withImage(pixels, (pixelsAt, outAt) => {
            const structsAt = allocate(ASSESS_SETTINGS_SIZE + 4 + ASSESSMENT_SIZE);
            try {
                const settingsAt = given === null ? 0 : structsAt;
                if (given !== null) {
                    fillDefaults(settingsAt, given.engine ?? 'tesseract');
                    for (const [name, offset, type] of ASSESS_SETTINGS_FIELDS) {
                        if (given[name] !== undefined && type === 'float') mod.HEAPF32[(settingsAt + offset) >> 2] = given[name];
                    }
                }
                const at = structsAt + ASSESS_SETTINGS_SIZE + 4;  // 8-byte aligned, as a struct would be
                mod.HEAPU32[at >> 2] = ASSESSMENT_SIZE;
                const status = mod._try_assess(pixelsAt, pixels.height, pixels.width, pixels.channels,
                    settingsAt, at, outAt, outAt + 4);
                check(status, `cannot assess a ${pixels.width} x ${pixels.height} image of ${pixels.channels} channels`);
                const recordsAt = mod.HEAPU32[outAt >> 2];
                try {
                    const findings = readRecords(recordsAt, mod.HEAP32[(outAt + 4) >> 2]);
                    const bits = mod.HEAPU32[(at + 12) >> 2];
                    const codes = [];
                    for (let code = 0; code < 32; code += 1) if ((bits >>> code) & 1) codes.push(code);
                    const measures = {};
                    for (const [name, offset, type] of MEASURE_FIELDS) {
                        const word = (at + offset) >> 2;
                        measures[name] = type === 'float' ? mod.HEAPF32[word] : type === 'uint' ? mod.HEAPU32[word] : mod.HEAP32[word];
                    }
                    return {
                        ready: mod.HEAP32[(at + 4) >> 2] !== 0,
                        score: mod.HEAPF32[(at + 8) >> 2],
                        reasons: codes.map((code) => REASON_KEYS[code] ?? `reason_${code}`),
                        advice: codes.map((code) => reasonAdvice(code, at, settingsAt)),
                        without_text: measures.text_components === 0,
                        measures,
                        findings,
                    };
                } finally {
                    mod._release_block(recordsAt);
                }
            } finally {
                mod._free(structsAt);
            }
        });
    }

    const velmora = {
        analyze, assess, defaultAssessSettings, defaultSettings, detectDefects, extend, statusMessage,
    };
    // Bytes in use on the module's heap, for the package's leak tests; not part of the interface.
    Object.defineProperty(velmora, '_heapInUse', { value: () => mod._velmora_heap_in_use() >>> 0 });
    return Object.freeze(velmora);
}

// The module instantiated from a compiled WebAssembly.Module. A failed instantiation rejects
// (the loader itself would only wait).
export async function instantiate(compiled) {
    let fail;
    const failure = new Promise((resolve, reject) => { fail = reject; });
    const mod = await Promise.race([
        createVelmoraModule({
            instantiateWasm(imports, receive) {
                WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled), fail);
                return {};
            },
            print() {},
            printErr() {},
        }),
        failure,
    ]);
    return wrap(mod);
}

// load() for an entry point that knows how to compile the module from a source: the default
// module once per realm, any other source each time it is asked for.
export function makeLoad(compileFrom) {
    let shared = null;
    return function load(options = {}) {
        const { wasm } = optionsOf(options, ['wasm']);
        if (wasm === undefined) {
            if (shared === null) {
                shared = compileFrom(undefined).then(instantiate);
                shared.catch(() => { shared = null; });
            }
            return shared;
        }
        return compileFrom(wasm).then(instantiate);
    };
}

// A compiled module from bytes or a module already compiled.
export function compileBytes(source) {
    if (source instanceof WebAssembly.Module) return Promise.resolve(source);
    if (source instanceof ArrayBuffer || ArrayBuffer.isView(source)) return WebAssembly.compile(source);
    return null;
}
