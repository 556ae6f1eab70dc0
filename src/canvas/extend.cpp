// The exported enlargement entry point: buffer in, enlarged buffer out.
#include <cstdint>
#include <iostream>

#include "boundary/buffer_shape.h"
#include "boundary/pixel_buffer.h"
#include "canvas/extend_canvas.h"
#include "velmora_ocr_core.h"

extern "C" unsigned char* extend(const unsigned char* data, int32_t cols, int32_t rows,
                                 int32_t new_cols, int32_t new_rows, int32_t bytes_per_pixel,
                                 uint8_t fill_white) {
    // Invalid descriptions are refused before anything is read, allocated or printed.
    velmora::check_buffer_shape(rows, cols, bytes_per_pixel);
    velmora::check_extent("new_rows", new_rows);
    velmora::check_extent("new_cols", new_cols);
    velmora::buffer_bytes(new_rows, new_cols, bytes_per_pixel);

    // A smaller size is announced here and refused by extend_canvas once the image exists.
    if (new_rows < rows || new_cols < cols) std::cout << "error" << std::endl;
    velmora::ColorImage image = velmora::image_from_buffer(data, rows, cols, bytes_per_pixel);
    velmora::extend_canvas(image, new_cols, new_rows, fill_white != 0);
    return velmora::image_to_buffer(image, bytes_per_pixel).release();
}
