/* velmora_ocr_core: finds quality defects in a page image and enlarges image canvases.
 *
 * Plain C interface; usable from C99, C++, and any FFI that speaks the platform C ABI. */
#ifndef VELMORA_OCR_CORE_H
#define VELMORA_OCR_CORE_H

#include <stdint.h>

#define VELMORA_OCR_CORE_VERSION_MAJOR 0
#define VELMORA_OCR_CORE_VERSION_MINOR 3
#define VELMORA_OCR_CORE_VERSION_PATCH 0
/* MAJOR * 10000 + MINOR * 100 + PATCH: the value velmora_version_number returns. */
#define VELMORA_OCR_CORE_VERSION_NUMBER                                              \
    (VELMORA_OCR_CORE_VERSION_MAJOR * 10000 + VELMORA_OCR_CORE_VERSION_MINOR * 100 + \
     VELMORA_OCR_CORE_VERSION_PATCH)

#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(velmora_ocr_core_EXPORTS)
#define VELMORA_OCR_API __declspec(dllexport)
#else
#define VELMORA_OCR_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define VELMORA_OCR_API __attribute__((visibility("default")))
#else
#define VELMORA_OCR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One defect: a rectangle of the image and its kind. 20 bytes, native byte order.
 * width and height are right - left and bottom - top of the rectangle (not the pixel extent). */
typedef struct DefectRecord {
    int32_t x;      /* left column */
    int32_t y;      /* top row */
    int32_t width;  /* right - left */
    int32_t height; /* bottom - top */
    int32_t kind;   /* a VELMORA_DEFECT_* code */
} DefectRecord;

/* Fails to compile unless the record is exactly 20 bytes (works in C99 and C++). */
typedef char velmora_defect_record_is_20_bytes[(sizeof(DefectRecord) == 20) ? 1 : -1];

/* Kind codes of DefectRecord.kind; they are also the modes that run one detector alone. */
#define VELMORA_DEFECT_IMPULSE_NOISE 1
#define VELMORA_DEFECT_DARK_REGION 2
#define VELMORA_DEFECT_BLUR 3 /* the whole image: its blur variance is below the threshold */
#define VELMORA_DEFECT_BRIGHT_REGION 4
/* Any mode above this one runs all four detectors. */
#define VELMORA_MODE_ALL_ABOVE 100

/* Runs the detectors that mode selects (1 noise, 2 dark, 3 blur, 4 bright, >100 all, else none)
 * on the rows x cols image in data (pixels bytes_per_pixel apart: 1 = gray, >=3 = R,G,B first)
 * and stores the number of records in *defect_count.
 * Owner: the returned block (never null, possibly of zero records) belongs to the caller, who
 * frees it with release_block.
 * Failure: throws a C++ exception (std::invalid_argument, std::bad_alloc); *defect_count is
 * then not written. */
VELMORA_OCR_API DefectRecord* detect_defects(int32_t mode, const unsigned char* data, int32_t rows,
                                             int32_t cols, int32_t bytes_per_pixel,
                                             int32_t* defect_count);

/* Enlarges the cols x rows image in data to new_cols x new_rows, keeping it at the top left and
 * painting added pixels white (fill_white != 0) or black. Width comes before height here.
 * Owner: the returned pixel block (new_rows * new_cols * max(3, bytes_per_pixel) bytes, same
 * layout as the input) belongs to the caller, who frees it with release_block. Every byte of it
 * is written: the bytes that hold no pixel value (bytes 3 and on of each pixel; for 1 byte per
 * pixel, all after the first new_rows * new_cols bytes) are zero.
 * Failure: a smaller size prints "error" on stdout, then throws std::invalid_argument; invalid
 * sizes or strides throw std::invalid_argument; exhausted memory throws std::bad_alloc. */
VELMORA_OCR_API unsigned char* extend(const unsigned char* data, int32_t cols, int32_t rows,
                                      int32_t new_cols, int32_t new_rows, int32_t bytes_per_pixel,
                                      uint8_t fill_white);

/* Status codes of the try_ functions; status_message gives a text for each. */
#define VELMORA_STATUS_OK 0
#define VELMORA_STATUS_INVALID_ARGUMENT 1 /* a refused size, stride or smaller enlargement */
#define VELMORA_STATUS_OUT_OF_MEMORY 2
#define VELMORA_STATUS_INTERNAL_ERROR 3 /* any other failure; not expected to occur */

/* detect_defects without exceptions: same arguments, then the out-pointers.
 * Owner: on success *records (free with release_block) belongs to the caller.
 * Failure: returns a non-zero status; *records and *defect_count are not written. Never throws,
 * never prints. */
VELMORA_OCR_API int32_t try_detect_defects(int32_t mode, const unsigned char* data, int32_t rows,
                                           int32_t cols, int32_t bytes_per_pixel,
                                           DefectRecord** records, int32_t* defect_count);

/* extend without exceptions: same arguments, then the out-pointer.
 * Owner: on success *result (the block extend returns; free with release_block) belongs to the
 * caller.
 * Failure: returns a non-zero status (a smaller size gives VELMORA_STATUS_INVALID_ARGUMENT);
 * *result is not written. Never throws, never prints. */
VELMORA_OCR_API int32_t try_extend(const unsigned char* data, int32_t cols, int32_t rows,
                                   int32_t new_cols, int32_t new_rows, int32_t bytes_per_pixel,
                                   uint8_t fill_white, unsigned char** result);

/* An English text for a status code, for logs.
 * Owner: the library; the text is a constant, never null, and must not be freed. */
VELMORA_OCR_API const char* status_message(int32_t status);

/* Tunable thresholds of the detectors. Fill it with velmora_default_settings, then change the
 * fields wanted; the defaults are the fixed values of detect_defects, and each field acts in the
 * same comparison as its fixed value. size tells the library how large the host's struct is: a
 * larger struct from a newer header is accepted and its known fields are read. */
typedef struct VelmoraSettings {
    uint32_t size;            /* sizeof(VelmoraSettings); set by velmora_default_settings */
    float blur_threshold;     /* 150.0f: a blur variance below it gives the blur record; not NaN */
    int32_t impulse_low;      /* 30: gray values below it are extreme; 0..256 */
    int32_t impulse_high;     /* 225: gray values above it are extreme; -1..255 */
    int32_t dark_threshold;   /* 50: gray values below it are dark; 0..256 */
    int32_t dark_block;       /* 20: side of the dark grid blocks; 1 or more */
    int32_t bright_threshold; /* 251: gray values at or above it are bright; 0..256 */
    int32_t bright_block;     /* 10: side of the bright grid blocks; 1 or more */
} VelmoraSettings;

/* The size of the first version of VelmoraSettings: the smallest size try_analyze accepts. */
#define VELMORA_SETTINGS_SIZE_V1 32u

/* The measurements of one try_analyze pass. The caller sets size (normally
 * sizeof(VelmoraScores)); the library writes only the fields that lie wholly within it. */
typedef struct VelmoraScores {
    uint32_t size;         /* sizeof(VelmoraScores), set by the caller */
    float blur_variance;   /* the blur variance: the variance of the Laplacian, in single
                              precision, compared with blur_threshold (squared gray levels);
                              NaN when blur did not run */
    int32_t impulse_count; /* specks found; -1 when impulse noise did not run */
    int32_t dark_blocks;   /* all-dark grid blocks before merging; -1 when not run */
    int32_t bright_blocks; /* all-bright grid blocks before merging; -1 when not run */
    int64_t dark_pixels;   /* pixels with gray value below dark_threshold (always counted) */
    int64_t bright_pixels; /* pixels with gray value at or above bright_threshold (always) */
} VelmoraScores;

/* Fails to compile unless the layouts are the documented ones (offsets of the 64-bit counts
 * at 24 and 32, sizes 32 and 40 bytes). */
typedef char velmora_settings_is_32_bytes[(sizeof(VelmoraSettings) == 32) ? 1 : -1];
typedef char velmora_scores_is_40_bytes[(sizeof(VelmoraScores) == 40) ? 1 : -1];

/* Fills *settings with the defaults and sets settings->size to sizeof(VelmoraSettings).
 * Owner: the caller's struct; nothing is allocated. */
VELMORA_OCR_API void velmora_default_settings(VelmoraSettings* settings);

/* detect_defects with tunable thresholds and the pass's measurements, without exceptions.
 * settings may be NULL (the defaults); with the defaults the records are exactly those of
 * detect_defects for the same mode. scores may be NULL (no measurements wanted).
 * Owner: on success *records (never null, possibly of zero records; free with release_block)
 * belongs to the caller; *defect_count and the fields of *scores within scores->size are
 * written.
 * Failure: returns a non-zero status (VELMORA_STATUS_INVALID_ARGUMENT for a refused buffer or
 * for settings out of range, checked before any pixel is read); nothing is written through any
 * pointer. Never throws, never prints. */
VELMORA_OCR_API int32_t try_analyze(int32_t mode, const unsigned char* data, int32_t rows,
                                    int32_t cols, int32_t bytes_per_pixel,
                                    const VelmoraSettings* settings, DefectRecord** records,
                                    int32_t* defect_count, VelmoraScores* scores);

/* The fields of VelmoraSettings by number, in the struct's order, as velmora_check_settings
 * reports them; VELMORA_SETTING_NONE is no field. */
#define VELMORA_SETTING_NONE 0
#define VELMORA_SETTING_SIZE 1
#define VELMORA_SETTING_BLUR_THRESHOLD 2
#define VELMORA_SETTING_IMPULSE_LOW 3
#define VELMORA_SETTING_IMPULSE_HIGH 4
#define VELMORA_SETTING_DARK_THRESHOLD 5
#define VELMORA_SETTING_DARK_BLOCK 6
#define VELMORA_SETTING_BRIGHT_THRESHOLD 7
#define VELMORA_SETTING_BRIGHT_BLOCK 8

/* Which field of *settings try_analyze refuses, so that a host can name it: returns
 * VELMORA_SETTING_NONE when try_analyze accepts the settings (NULL included), else the number
 * of the first refused field in the struct's order (try_analyze then returns
 * VELMORA_STATUS_INVALID_ARGUMENT). When field_name is not NULL, *field_name is set to that
 * field's name as this header spells it ("dark_block"; NULL for none); when accepted is not
 * NULL, *accepted is set to the values the field takes ("1 or more", "0 to 256"; NULL for
 * none). Reads the fields try_analyze reads, no more than settings->size allows.
 * Owner: the texts are constants of the library, never freed. Never throws, never prints. */
VELMORA_OCR_API int32_t velmora_check_settings(const VelmoraSettings* settings,
                                               const char** field_name, const char** accepted);

/* ---- Page readiness: measures a person can check and a verdict (ready or retake) ---- */

/* Why a page is to be taken again: bit (1u << VELMORA_REASON_x) of VelmoraAssessment.reasons.
 * velmora_reason_key gives each its key ("blurred", "motion_blur", ...), the same in every
 * front end. The codes never change; new reasons are appended. */
#define VELMORA_REASON_BLURRED 0
#define VELMORA_REASON_MOTION_BLUR 1
#define VELMORA_REASON_NOISY 2
#define VELMORA_REASON_DARK 3
#define VELMORA_REASON_FAINT 4
#define VELMORA_REASON_TEXT_TOO_SMALL 5
#define VELMORA_REASON_SKEWED 6
#define VELMORA_REASON_TEXT_CUTOFF 7
#define VELMORA_REASON_DOCUMENT_CUTOFF 8
#define VELMORA_REASON_GLARE 9
#define VELMORA_REASON_UNEVEN_LIGHTING 10
#define VELMORA_REASON_PERSPECTIVE 11 /* added after 0.3.0 */
/* The number of reasons: codes run from 0 to VELMORA_REASON_COUNT - 1. */
#define VELMORA_REASON_COUNT 12

/* Kind codes of the located findings of try_assess, after the four detector kinds. */
#define VELMORA_DEFECT_GLARE 5       /* a saturated area on paper that is not saturated */
#define VELMORA_DEFECT_SHADOW 6      /* a shadowed area, or a dark band along an image edge */
#define VELMORA_DEFECT_TEXT_CUTOFF 7 /* a strip along an image edge where ink touches it */
#define VELMORA_DEFECT_PERSPECTIVE 8 /* the half of the page whose lines turn the most */

/* Engine presets of the verdict: the kind of recognition engine that will read the pages. Each
 * has its own fitted prediction of the character accuracy and its own default thresholds
 * (velmora_default_assess_settings_for); velmora_engine_key gives each its key. Added after
 * 0.3.0; the codes never change, new presets are appended. */
#define VELMORA_ENGINE_TESSERACT 0 /* a classic engine of the Tesseract class: the default */
#define VELMORA_ENGINE_DEEP 1      /* a deep engine of the PP-OCR class */
/* The number of presets: codes run from 0 to VELMORA_ENGINE_COUNT - 1. */
#define VELMORA_ENGINE_COUNT 2

/* Edge bits of VelmoraAssessment.text_cutoff_edges and document_cutoff_edges. */
#define VELMORA_EDGE_LEFT 1u
#define VELMORA_EDGE_TOP 2u
#define VELMORA_EDGE_RIGHT 4u
#define VELMORA_EDGE_BOTTOM 8u

/* The thresholds of the verdict. Fill it with velmora_default_assess_settings (or
 * velmora_default_assess_settings_for a preset), then change the fields wanted. The page is sent
 * back when its predicted character accuracy falls below min_expected_accuracy, and whenever a
 * measure lies on the wrong side of its own threshold (a hard limit: that measure's reason).
 * size tells the library how large the host's struct is, as VelmoraSettings does. */
typedef struct VelmoraAssessSettings {
    uint32_t size;                   /* sizeof(VelmoraAssessSettings) */
    float min_text_height_px;        /* median text height below it: text_too_small */
    float min_sharpness;             /* sharpness (not the blur variance) below it: blurred */
    float min_directional_sharpness; /* directional_sharpness below it: motion_blur */
    float max_skew_degrees;          /* |skew_degrees| above it: skewed */
    float min_contrast;              /* contrast (gray levels) below it: faint */
    float min_contrast_to_noise;     /* contrast_to_noise below it: noisy */
    float max_speck_density;         /* speck_density above it: noisy */
    float min_paper_level;           /* paper_level below it: dark */
    float max_dark_fraction;         /* dark_fraction above it: dark */
    float max_lighting_spread;       /* lighting_spread above it: uneven_lighting */
    float max_glare_fraction;        /* glare_fraction above it: glare */
    float min_margin_px;             /* a margin below it with ink at that edge: text_cutoff */
    /* Added after 0.3.0; a host struct of VELMORA_ASSESS_SETTINGS_SIZE_V1 bytes gets the default.
     */
    float max_dark_border_fraction; /* a dark_border_* over this share of the image: dark */
    float max_skew_spread_degrees;  /* skew_spread_degrees above it: perspective */
    /* Added after 0.3.0. */
    int32_t engine;              /* VELMORA_ENGINE_*: whose prediction the score is */
    float min_expected_accuracy; /* score (the predicted accuracy) below it: retake; 0: never */
} VelmoraAssessSettings;

/* The size of the first version of VelmoraAssessSettings (0.3.0): the smallest size try_assess
 * accepts; fields beyond a host's size take their defaults. */
#define VELMORA_ASSESS_SETTINGS_SIZE_V1 52u

/* The verdict and the measures of one try_assess call. The caller sets size (normally
 * sizeof(VelmoraAssessment)); the library writes only the fields that lie wholly within it, so a
 * size of 16 gets the verdict alone. Field names are the measures' keys in every front end. */
typedef struct VelmoraAssessment {
    uint32_t size;    /* sizeof(VelmoraAssessment), set by the caller */
    int32_t ready;    /* 1: ready for recognition; 0: to be taken again */
    float score;      /* the predicted character accuracy of the settings' engine class, 0..1 */
    uint32_t reasons; /* bit (1u << VELMORA_REASON_x) for each reason found */

    int32_t text_components;     /* character-sized ink components; 0: a page without text */
    float text_height_px;        /* median height of those components in pixels; 0 without text */
    float sharpness;             /* edge sharpness relative to the text height (dimensionless) */
    float directional_sharpness; /* weakest over strongest direction's sharpness, 0..1 */
    float skew_degrees;          /* angle of the text lines, counter-clockwise positive */
    float ink_level;             /* typical gray value of the ink, 0..255 */
    float paper_level;           /* typical gray value of the paper, 0..255 */
    float contrast;              /* paper_level - ink_level, gray levels */
    float noise_sigma;           /* standard deviation of the paper's noise, gray levels */
    float contrast_to_noise;     /* contrast / noise_sigma */
    int32_t margin_left;         /* ink-free columns at the left edge, pixels; -1 without ink */
    int32_t margin_top;          /* ink-free rows at the top edge, pixels; -1 without ink */
    int32_t margin_right;        /* ink-free columns at the right edge, pixels; -1 without ink */
    int32_t margin_bottom;       /* ink-free rows at the bottom edge, pixels; -1 without ink */
    uint32_t text_cutoff_edges;  /* VELMORA_EDGE_* bits of the edges that cut text */
    uint32_t document_cutoff_edges; /* VELMORA_EDGE_* bits of the edges that cut a photographed
                                       page (its paper runs off the image there) */
    float lighting_spread;          /* spread of the paper level over tiles, relative to it, 0..1 */
    float glare_fraction;           /* share of the image in glare areas, 0..1 */
    float speck_density;            /* specks per million pixels */
    float dark_fraction;            /* share of the image in shadowed or dark areas, 0..1 */
    /* Added after 0.3.0. */
    float dark_border_left;   /* width of a dark band along the left edge over the image's, 0..1 */
    float dark_border_top;    /* height of a dark band along the top edge over the image's */
    float dark_border_right;  /* width of a dark band along the right edge over the image's */
    float dark_border_bottom; /* height of a dark band along the bottom edge over the image's */
    /* The text lines' angle in the top, bottom, left and right halves of the page, as
     * skew_degrees; VELMORA_SKEW_UNMEASURED for a half with fewer than 32 characters. */
    float skew_top_degrees;
    float skew_bottom_degrees;
    float skew_left_degrees;
    float skew_right_degrees;
    float skew_spread_degrees; /* largest less smallest measured half's angle; 0 below two */
    /* What a global binarization makes of the noise around the text (docs/assess.md, "Binarized
     * noise"); all 0 on a page without text. */
    float stroke_width_px;   /* mean run length of the characters' ink along rows, pixels */
    float ink_flip_fraction; /* share of the characters' clear pixels (inside a stroke or on the
                                paper) that a global threshold puts on the other side than a
                                stroke-wide box mean around them, 0..1 */
    float binarized_noise;   /* ink_flip_fraction / max(1, stroke_width_px), 0..1 */
    /* Share of the text's ink in solid components wider than twice the text height (letters a
     * blur ran together), 0..1; 0 without text. Not judged. */
    float merged_ink_fraction;
    /* The contrast per text tile: the tiles of the paper map within the text's area that hold
     * characters or ink (docs/assess.md, "Contrast per text tile"). A page without text tiles
     * gets contrast, contrast_to_noise and 0. */
    float tile_contrast_low;          /* 10th percentile of the text tiles' contrast, gray levels */
    float tile_contrast_to_noise_low; /* tile_contrast_low / noise_sigma (as contrast_to_noise) */
    float faint_text_share; /* share of the text tiles' area below half of contrast, 0..1 */
} VelmoraAssessment;

/* The skew_*_degrees of a half of the page with too little text to measure: outside the
 * measured angles' range of -15 to 15. */
#define VELMORA_SKEW_UNMEASURED 99.0f

/* The size of the verdict alone: the smallest VelmoraAssessment size try_assess accepts. */
#define VELMORA_ASSESSMENT_SIZE_VERDICT 16u

typedef char velmora_assess_settings_is_68_bytes[(sizeof(VelmoraAssessSettings) == 68) ? 1 : -1];
typedef char velmora_assessment_is_160_bytes[(sizeof(VelmoraAssessment) == 160) ? 1 : -1];

/* Fills *settings with the defaults of the Tesseract preset (VELMORA_ENGINE_TESSERACT) and sets
 * settings->size to sizeof(VelmoraAssessSettings). Owner: the caller's struct; nothing is
 * allocated. */
VELMORA_OCR_API void velmora_default_assess_settings(VelmoraAssessSettings* settings);

/* Fills *settings with the defaults of the preset engine (a VELMORA_ENGINE_* code): its
 * thresholds, its min_expected_accuracy and engine itself; sets settings->size to
 * sizeof(VelmoraAssessSettings). Returns VELMORA_STATUS_OK, or VELMORA_STATUS_INVALID_ARGUMENT
 * for an unknown engine or a NULL settings (nothing written). Owner: the caller's struct. Added
 * after 0.3.0. */
VELMORA_OCR_API int32_t velmora_default_assess_settings_for(int32_t engine,
                                                            VelmoraAssessSettings* settings);

/* The key of a preset ("tesseract", "deep"), the same in every front end. Owner: the library; a
 * constant text, never freed. NULL for a code out of range. Added after 0.3.0. */
VELMORA_OCR_API const char* velmora_engine_key(int32_t engine);

/* Measures the rows x cols image in data (the layout of detect_defects) and judges whether it is
 * ready for recognition. settings may be NULL (the defaults). findings may be NULL (no located
 * findings wanted; finding_count may then be NULL too); otherwise *findings receives the
 * rectangles of the reasons that have a place on the page (kinds VELMORA_DEFECT_GLARE,
 * VELMORA_DEFECT_SHADOW, VELMORA_DEFECT_TEXT_CUTOFF, VELMORA_DEFECT_PERSPECTIVE) and *finding_count
 * their number. Owner: on success *findings (never null when asked for, possibly of zero records;
 * free with release_block) belongs to the caller; the fields of *assessment within assessment->size
 * are written. Failure: returns a non-zero status (VELMORA_STATUS_INVALID_ARGUMENT for a refused
 * buffer, an assessment->size below VELMORA_ASSESSMENT_SIZE_VERDICT, or settings out of range);
 * nothing is written through any pointer. Never throws, never prints. */
VELMORA_OCR_API int32_t try_assess(const unsigned char* data, int32_t rows, int32_t cols,
                                   int32_t bytes_per_pixel, const VelmoraAssessSettings* settings,
                                   VelmoraAssessment* assessment, DefectRecord** findings,
                                   int32_t* finding_count);

/* The key of a reason code ("blurred", "motion_blur", "noisy", "dark", "faint",
 * "text_too_small", "skewed", "text_cutoff", "document_cutoff", "glare", "uneven_lighting",
 * "perspective").
 * Owner: the library; a constant text, never freed. NULL for a code out of range. */
VELMORA_OCR_API const char* velmora_reason_key(int32_t reason);

/* An English sentence a person can act on for a reason of *assessment, with its measure and
 * threshold (e.g. "text 3.4 px high: scan at 200 dpi or more"), written NUL-terminated into
 * text when it fits in capacity bytes, as snprintf does (text may be NULL when capacity is 0).
 * settings may be NULL (the defaults).
 * Returns the sentence's length without the NUL, or -1 for a code out of range or a NULL
 * assessment. Owner: the caller's buffer. Never throws. */
VELMORA_OCR_API int32_t velmora_reason_advice(int32_t reason, const VelmoraAssessment* assessment,
                                              const VelmoraAssessSettings* settings, char* text,
                                              int32_t capacity);

/* The version of the library that is loaded, which may differ from the header the host was
 * compiled with: MAJOR * 10000 + MINOR * 100 + PATCH (0.3.0 gives 300), to compare with
 * VELMORA_OCR_CORE_VERSION_NUMBER. Never fails. */
VELMORA_OCR_API uint32_t velmora_version_number(void);

/* The same as text, "MAJOR.MINOR.PATCH". Owner: the library; a constant, never freed. */
VELMORA_OCR_API const char* velmora_version_string(void);

/* Releases a block returned by detect_defects, extend, try_detect_defects, try_extend,
 * try_analyze or try_assess; a null pointer does nothing. Owner: the block is gone afterwards;
 * release each block once, and only through this call. */
VELMORA_OCR_API void release_block(void* block);

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_OCR_CORE_H */
