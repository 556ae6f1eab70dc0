// Types of velmora-ocr-core, written by hand to match core.js.

/** Status codes of the library, as in its C header. */
export declare const Status: Readonly<{
    OK: 0;
    INVALID_ARGUMENT: 1;
    OUT_OF_MEMORY: 2;
    INTERNAL_ERROR: 3;
}>;
export type StatusCode = (typeof Status)[keyof typeof Status];

/** Defect kinds by name, with the library's codes: the four detectors', then the located
 * findings of assess. */
export declare const DefectKind: Readonly<{
    impulse_noise: 1;
    dark_region: 2;
    blur: 3;
    bright_region: 4;
    glare: 5;
    shadow: 6;
    text_cutoff: 7;
    perspective: 8;
}>;

/** The reasons of a verdict to retake, by key, with the library's codes. */
export declare const Reason: Readonly<{
    blurred: 0;
    motion_blur: 1;
    noisy: 2;
    dark: 3;
    faint: 4;
    text_too_small: 5;
    skewed: 6;
    text_cutoff: 7;
    document_cutoff: 8;
    glare: 9;
    uneven_lighting: 10;
    perspective: 11;
}>;
export type ReasonKey = keyof typeof Reason;

/** The engine presets of the verdict by key, with the library's codes (VELMORA_ENGINE_*). */
export declare const Engine: Readonly<{
    tesseract: 0;
    deep: 1;
}>;
export type EngineKey = keyof typeof Engine;

/** Edge bits of Measures.text_cutoff_edges and document_cutoff_edges. */
export declare const Edge: Readonly<{
    left: 1;
    top: 2;
    right: 4;
    bottom: 8;
}>;
export type DefectKindName = keyof typeof DefectKind;

/** Detector selections: 1 to 4 one detector, 101 all four. */
export declare const Mode: Readonly<{
    noise: 1;
    dark: 2;
    blur: 3;
    bright: 4;
    all: 101;
}>;
/** A name of Mode, or any 32-bit integer as the raw mode (0 or less and 5 to 100 run nothing). */
export type ModeValue = keyof typeof Mode | number;

/** Thrown for a refused argument, exhausted memory or an internal failure. */
export declare class VelmoraError extends Error {
    readonly name: 'VelmoraError';
    /** The library's status code (Status.INVALID_ARGUMENT for arguments the package refuses). */
    readonly status: StatusCode;
    /** For settings the library refuses: the field's name as in Settings ("dark_block"). */
    readonly field?: keyof Settings;
}

/** Pixels row-major without padding: 1 channel gray, 3 RGB, 4 RGBA (alpha ignored). */
export interface PixelImage {
    data: Uint8Array | Uint8ClampedArray;
    width: number;
    height: number;
    /** 1, 3 or 4 (anything else throws a VelmoraError). */
    channels: number;
}

/** An ImageData, or anything shaped like one (RGBA bytes, no channels field). */
export interface ImageDataLike {
    data: Uint8Array | Uint8ClampedArray;
    width: number;
    height: number;
    channels?: undefined;
}

export type ImageInput = PixelImage | ImageDataLike;

/** One defect. width and height are right - left and bottom - top, as the library reports them:
 * 2 for an impulse-noise speck, 20 for one dark block, 10 for one bright block; blur covers the
 * whole image. */
export interface Defect {
    kind: DefectKindName;
    code: 1 | 2 | 3 | 4 | 5 | 6 | 7;
    x: number;
    y: number;
    width: number;
    height: number;
}

/** The thresholds and block sides of the checks; the library's ranges are in its header. */
export interface Settings {
    /** 150: a blur variance below it gives the blur record; any number but NaN. */
    blur_threshold: number;
    /** 30: gray values below it are extreme; 0 to 256. */
    impulse_low: number;
    /** 225: gray values above it are extreme; -1 to 255. */
    impulse_high: number;
    /** 50: gray values below it are dark; 0 to 256. */
    dark_threshold: number;
    /** 20: side of the dark grid blocks; 1 or more. */
    dark_block: number;
    /** 251: gray values at or above it are bright; 0 to 256. */
    bright_threshold: number;
    /** 10: side of the bright grid blocks; 1 or more. */
    bright_block: number;
}

/** What the pass measured, as in the velmora-ocr tool's JSON. */
export interface Scores {
    /** The blur variance: the variance of the Laplacian that is compared with blur_threshold
     * (the float itself);
     * null when blur did not run in the mode. */
    blur_variance: number | null;
    /** Specks of impulse noise found; -1 when impulse noise did not run. */
    impulse_count: number;
    /** All-dark grid blocks before merging; -1 when dark regions did not run. */
    dark_blocks: number;
    /** All-bright grid blocks before merging; -1 when bright regions did not run. */
    bright_blocks: number;
    /** Pixels with a gray value below dark_threshold (counted in every mode). */
    dark_pixels: number;
    /** Pixels with a gray value at or above bright_threshold (counted in every mode). */
    bright_pixels: number;
}

export interface Analysis {
    defects: Defect[];
    scores: Scores;
}

/** The thresholds of the verdict (VelmoraAssessSettings); defaults from defaultAssessSettings. */
export interface AssessSettings {
    /** Median text height below it: text_too_small. */
    min_text_height_px: number;
    /** Sharpness below it: blurred. */
    min_sharpness: number;
    /** Directional sharpness below it: motion_blur. */
    min_directional_sharpness: number;
    /** |skew_degrees| above it: skewed. */
    max_skew_degrees: number;
    /** Contrast (gray levels) below it: faint. */
    min_contrast: number;
    /** Contrast to noise below it: noisy. */
    min_contrast_to_noise: number;
    /** Specks per million pixels above it: noisy. */
    max_speck_density: number;
    /** Paper level below it: dark. */
    min_paper_level: number;
    /** Shadowed or dark share above it: dark. */
    max_dark_fraction: number;
    /** Lighting spread above it: uneven_lighting. */
    max_lighting_spread: number;
    /** Glare share above it: glare. */
    max_glare_fraction: number;
    /** A margin below it with ink at that edge: text_cutoff. */
    min_margin_px: number;
    /** A dark band along an edge wider than this share of the image across it: dark. */
    max_dark_border_fraction: number;
    /** The halves' text-line angles differing by more than this, in degrees: perspective. */
    max_skew_spread_degrees: number;
    /** The preset (velmora_engine_key): whose predicted accuracy the score is, and whose
     * defaults the thresholds not given take. */
    engine: EngineKey;
    /** The score (the predicted character accuracy) below it: retake; 0 never. */
    min_expected_accuracy: number;
}

/** The measures of a page, keyed by their names in VelmoraAssessment (docs/ define them). */
export interface Measures {
    /** Character-sized ink components; 0: a page without text. */
    text_components: number;
    /** Median height of those components in pixels; 0 without text. */
    text_height_px: number;
    /** Edge sharpness relative to the text height. */
    sharpness: number;
    /** Weakest over strongest direction's sharpness, 0 to 1. */
    directional_sharpness: number;
    /** Angle of the text lines, counter-clockwise positive. */
    skew_degrees: number;
    ink_level: number;
    paper_level: number;
    /** paper_level - ink_level, gray levels. */
    contrast: number;
    noise_sigma: number;
    contrast_to_noise: number;
    /** Ink-free pixels at each edge; -1 without ink. */
    margin_left: number;
    margin_top: number;
    margin_right: number;
    margin_bottom: number;
    /** Edge bits of the edges that cut text. */
    text_cutoff_edges: number;
    /** Edge bits of the edges a photographed page runs off. */
    document_cutoff_edges: number;
    lighting_spread: number;
    glare_fraction: number;
    /** Specks per million pixels. */
    speck_density: number;
    dark_fraction: number;
    /** Width of a dark band along each edge over the image's width (left, right) or height
     * (top, bottom); 0: none. */
    dark_border_left: number;
    dark_border_top: number;
    dark_border_right: number;
    dark_border_bottom: number;
    /** The text lines' angle in the top, bottom, left and right halves of the page, as
     * skew_degrees; 99 where a half holds fewer than 32 characters. */
    skew_top_degrees: number;
    skew_bottom_degrees: number;
    skew_left_degrees: number;
    skew_right_degrees: number;
    /** The largest less the smallest measured half's angle; 0 with fewer than two. */
    skew_spread_degrees: number;
    /** Mean run length of the characters' ink along rows, pixels; 0 without text. */
    stroke_width_px: number;
    /** Share of the characters' clear pixels (inside a stroke or on the paper) that a threshold
     * midway between ink and paper flips against a stroke-wide box mean, 0..1; 0 without text. */
    ink_flip_fraction: number;
    /** ink_flip_fraction / max(1, stroke_width_px), 0..1; 0 without text. */
    binarized_noise: number;
    /** Share of the text's ink in solid components wider than twice the text height (letters
     * run together by blur), 0..1; 0 without text. */
    merged_ink_fraction: number;
    /** The 10th percentile of the text tiles' contrast, gray levels (contrast without text
     * tiles). */
    tile_contrast_low: number;
    /** tile_contrast_low over noise_sigma, as contrast_to_noise. */
    tile_contrast_to_noise_low: number;
    /** The share of the text tiles' area whose contrast is below half of contrast, 0..1. */
    faint_text_share: number;
}

/** The verdict of one page: ready for recognition or to be taken again, and why. */
export interface Assessment {
    ready: boolean;
    /** The character accuracy predicted for the settings' engine, in [0, 1]. */
    score: number;
    /** The reasons' keys, in code order. */
    reasons: ReasonKey[];
    /** The library's English sentence for each reason, in the same order. */
    advice: string[];
    /** The page holds no character-sized ink. */
    without_text: boolean;
    measures: Measures;
    /** Located findings: kinds glare, shadow, text_cutoff and perspective. */
    findings: Defect[];
}

export interface AssessOptions {
    /** Fields left out keep their defaults. */
    settings?: Partial<AssessSettings>;
}

export interface DetectOptions {
    /** Default "all". */
    mode?: ModeValue;
    /** Fields left out keep their defaults. */
    settings?: Partial<Settings>;
}

export interface ExtendOptions {
    /** The new width, at least the image's. */
    cols: number;
    /** The new height, at least the image's. */
    rows: number;
    /** Fill the added pixels white instead of black. Default false. */
    white?: boolean;
}

/** An enlarged image: the input's channels; RGBA comes out opaque. */
export interface ExtendedImage extends PixelImage {
    data: Uint8Array;
    channels: 1 | 3 | 4;
}

export interface Velmora {
    /** The defects and the scores of one pass, with the given settings. */
    analyze(image: ImageInput, options?: DetectOptions): Analysis;
    /** The library's default settings. */
    defaultSettings(): Settings;
    /** Whether the page is ready for recognition, its measures and located findings. */
    assess(image: ImageInput, options?: AssessOptions): Assessment;
    /** The library's default thresholds of the verdict for a preset (default tesseract):
     * velmora_default_assess_settings_for. */
    defaultAssessSettings(engine?: EngineKey): AssessSettings;
    /** The defects that the mode's detectors find, grouped by detector in the order noise, dark,
     * blur, bright. */
    detectDefects(image: ImageInput, options?: DetectOptions): Defect[];
    /** The image enlarged to cols x rows, kept at the top left, with the input's channels (4 for
     * an ImageData: `new ImageData(new Uint8ClampedArray(r.data.buffer), r.width, r.height)`
     * makes one again). */
    extend(image: ImageInput, options: ExtendOptions): ExtendedImage;
    /** The library's English text for a status code. */
    statusMessage(status: number): string;
}

export interface LoadOptions {
    /** Where the module comes from, instead of velmora_ocr_core.wasm beside the package: a
     * compiled WebAssembly.Module, its bytes, a fetch Response or a promise of one, or a URL
     * (under node a file URL or a path). Typed loosely so that the types need neither the DOM
     * library nor node's. */
    wasm?: object | ArrayBuffer | ArrayBufferView | string;
}

/** Instantiates the library. Without options every call gives the same instance. */
export declare function load(options?: LoadOptions): Promise<Velmora>;
