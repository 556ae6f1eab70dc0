// The exported enlargement entry points: the throwing one and the status-returning one.
#include <cstdint>
#include <iostream>

#include "boundary/status.h"
#include "canvas/extend_buffer.h"
#include "velmora_ocr_core.h"

extern "C" unsigned char* extend(const unsigned char* data, int32_t cols, int32_t rows,
                                 int32_t new_cols, int32_t new_rows, int32_t bytes_per_pixel,
                                 uint8_t fill_white) {
    // Invalid descriptions are refused before anything is read, allocated or printed.
    velmora::check_extend_arguments(cols, rows, new_cols, new_rows, bytes_per_pixel);
    // A smaller size is announced here and refused once the image has been built.
    if (new_rows < rows || new_cols < cols) std::cout << "error" << std::endl;
    return velmora::extend_buffer(data, cols, rows, new_cols, new_rows, bytes_per_pixel,
                                  fill_white != 0)
        .release();
}

extern "C" int32_t try_extend(const unsigned char* data, int32_t cols, int32_t rows,
                              int32_t new_cols, int32_t new_rows, int32_t bytes_per_pixel,
                              uint8_t fill_white, unsigned char** result) {
    return velmora::status_of([&] {
        // Refused before the image is built, so a smaller size costs nothing.
        velmora::check_extend_arguments(cols, rows, new_cols, new_rows, bytes_per_pixel);
        if (new_rows < rows || new_cols < cols) {
            throw std::invalid_argument("Width or height less then origin.");
        }
        *result = velmora::extend_buffer(data, cols, rows, new_cols, new_rows, bytes_per_pixel,
                                         fill_white != 0)
                      .release();
    });
}
