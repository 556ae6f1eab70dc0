/* velmora_ocr_core: finds quality defects in a page image and enlarges image canvases.
 *
 * Plain C interface; usable from C99, C++, and any FFI that speaks the platform C ABI. */
#ifndef VELMORA_OCR_CORE_H
#define VELMORA_OCR_CORE_H

#include <stdint.h>

#define VELMORA_OCR_CORE_VERSION_MAJOR 0
#define VELMORA_OCR_CORE_VERSION_MINOR 2
#define VELMORA_OCR_CORE_VERSION_PATCH 0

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
#define VELMORA_DEFECT_BLUR 3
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
    float blur_threshold;     /* 150.0f: a variance below it is blurred; any value but NaN */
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
    float blur_variance;   /* the single-precision variance compared with blur_threshold;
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

/* Releases a block returned by detect_defects, extend, try_detect_defects, try_extend or
 * try_analyze; a null pointer does nothing. Owner: the block is gone afterwards; release each
 * block once, and only through this call. */
VELMORA_OCR_API void release_block(void* block);

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_OCR_CORE_H */
