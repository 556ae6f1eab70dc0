/* A stand-in for a library of the first release: the same SONAME and the first release's
 * functions, under its symbol version or under none, each refusing its work. */
#include <stdlib.h>

#include "velmora_ocr_core.h"

DefectRecord* detect_defects(int32_t mode, const unsigned char* data, int32_t rows, int32_t cols,
                             int32_t bytes_per_pixel, int32_t* defect_count) {
    (void)mode, (void)data, (void)rows, (void)cols, (void)bytes_per_pixel, (void)defect_count;
    return NULL;
}

unsigned char* extend(const unsigned char* data, int32_t cols, int32_t rows, int32_t new_cols,
                      int32_t new_rows, int32_t bytes_per_pixel, uint8_t fill_white) {
    (void)data, (void)cols, (void)rows, (void)new_cols, (void)new_rows, (void)bytes_per_pixel,
        (void)fill_white;
    return NULL;
}

int32_t try_detect_defects(int32_t mode, const unsigned char* data, int32_t rows, int32_t cols,
                           int32_t bytes_per_pixel, DefectRecord** records, int32_t* defect_count) {
    (void)mode, (void)data, (void)rows, (void)cols, (void)bytes_per_pixel, (void)records,
        (void)defect_count;
    return VELMORA_STATUS_INTERNAL_ERROR;
}

int32_t try_extend(const unsigned char* data, int32_t cols, int32_t rows, int32_t new_cols,
                   int32_t new_rows, int32_t bytes_per_pixel, uint8_t fill_white,
                   unsigned char** result) {
    (void)data, (void)cols, (void)rows, (void)new_cols, (void)new_rows, (void)bytes_per_pixel,
        (void)fill_white, (void)result;
    return VELMORA_STATUS_INTERNAL_ERROR;
}

const char* status_message(int32_t status) {
    (void)status;
    return "stand-in of the first release";
}

/* free links the C library's versioned symbols in, which gives this library a symbol-version table
 * as 0.1.0 has (from the C++ runtime's). */
void release_block(void* block) { free(block); }
