/* A stand-in for the library with the same exported names (without try_analyze when
 * STUB_WITHOUT_ANALYZE is defined, as a library older than it), which the binding's tests load in
 * its place to count calls, choose the status and records returned, and see every block given
 * out come back through release_block. Not thread-safe: one test at a time. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "velmora_ocr_core.h"

#define STUB_API __attribute__((visibility("default")))

static int32_t next_status;
static int32_t next_count;
static int32_t give_block = 1;
static int32_t calls;
static int32_t outstanding;
static int32_t releases;
static const unsigned char* last_data;
static int32_t last_entry; /* 1 try_detect_defects, 2 try_extend, 3 try_analyze */
static int32_t last_had_settings;
static VelmoraSettings last_settings;
static int32_t last_scores_size; /* -1: no scores pointer */

STUB_API void stub_configure(int32_t status, int32_t count, int32_t block) {
    next_status = status;
    next_count = count;
    give_block = block;
}
STUB_API int32_t stub_calls(void) { return calls; }
STUB_API int32_t stub_outstanding(void) { return outstanding; }
STUB_API int32_t stub_releases(void) { return releases; }
STUB_API const void* stub_last_data(void) { return last_data; }
STUB_API int32_t stub_last_entry(void) { return last_entry; }
STUB_API int32_t stub_last_scores_size(void) { return last_scores_size; }
/* Copies the settings of the last try_analyze into *out; returns 0 when it had none. */
STUB_API int32_t stub_last_settings(VelmoraSettings* out) {
    *out = last_settings;
    return last_had_settings;
}
STUB_API void stub_reset(void) {
    stub_configure(0, 0, 1);
    calls = outstanding = releases = last_entry = last_had_settings = 0;
    last_scores_size = -1;
    last_data = NULL;
}

static void* give_out(size_t bytes) {
    void* block;
    if (!give_block) return NULL;
    block = malloc(bytes ? bytes : 1);
    memset(block, 0x5A, bytes);
    ++outstanding;
    return block;
}

int32_t try_detect_defects(int32_t mode, const unsigned char* data, int32_t rows, int32_t cols,
                           int32_t bytes_per_pixel, DefectRecord** records, int32_t* defect_count) {
    int32_t i;
    DefectRecord* block;
    (void)rows;
    (void)cols;
    (void)bytes_per_pixel;
    ++calls;
    last_entry = 1;
    last_data = data;
    if (next_status != VELMORA_STATUS_OK) return next_status;
    block = give_out(sizeof(DefectRecord) * (size_t)(next_count > 0 ? next_count : 0));
    for (i = 0; block && i < next_count; ++i) {
        block[i].x = i;
        block[i].y = 2 * i;
        block[i].width = 3 * i;
        block[i].height = 4 * i;
        block[i].kind = mode;
    }
    *records = block;
    *defect_count = next_count;
    return VELMORA_STATUS_OK;
}

int32_t try_extend(const unsigned char* data, int32_t cols, int32_t rows, int32_t new_cols,
                   int32_t new_rows, int32_t bytes_per_pixel, uint8_t fill_white,
                   unsigned char** result) {
    (void)cols;
    (void)rows;
    (void)fill_white;
    ++calls;
    last_entry = 2;
    last_data = data;
    if (next_status != VELMORA_STATUS_OK) return next_status;
    *result = give_out((size_t)new_rows * (size_t)new_cols *
                       (size_t)(bytes_per_pixel > 3 ? bytes_per_pixel : 3));
    return VELMORA_STATUS_OK;
}

#ifndef STUB_WITHOUT_ANALYZE
/* Records what it was given; on success fills the scores that fit in scores->size with 1.5f,
 * 11, 12, 13, 2^40 + 14 and 2^40 + 15. */
int32_t try_analyze(int32_t mode, const unsigned char* data, int32_t rows, int32_t cols,
                    int32_t bytes_per_pixel, const VelmoraSettings* settings,
                    DefectRecord** records, int32_t* defect_count, VelmoraScores* scores) {
    int32_t status;
    last_had_settings = settings != NULL;
    if (settings) last_settings = *settings;
    last_scores_size = scores ? (int32_t)scores->size : -1;
    status = try_detect_defects(mode, data, rows, cols, bytes_per_pixel, records, defect_count);
    last_entry = 3;
    if (status != VELMORA_STATUS_OK || !scores) return status;
    if (scores->size >= sizeof(VelmoraScores)) {
        scores->blur_variance = 1.5f;
        scores->impulse_count = 11;
        scores->dark_blocks = 12;
        scores->bright_blocks = 13;
        scores->dark_pixels = ((int64_t)1 << 40) + 14;
        scores->bright_pixels = ((int64_t)1 << 40) + 15;
    }
    return VELMORA_STATUS_OK;
}

#endif /* STUB_WITHOUT_ANALYZE: a library from before try_analyze */

const char* status_message(int32_t status) {
    switch (status) {
        case VELMORA_STATUS_OK:
            return "stub: ok";
        case VELMORA_STATUS_INVALID_ARGUMENT:
            return "stub: invalid argument";
        case VELMORA_STATUS_OUT_OF_MEMORY:
            return "stub: out of memory";
        case VELMORA_STATUS_INTERNAL_ERROR:
            return "stub: internal error";
        default:
            return "stub: unknown status";
    }
}

void release_block(void* block) {
    if (!block) return;
    ++releases;
    --outstanding;
    free(block);
}
