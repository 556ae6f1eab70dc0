// Argument checks, then the one-write enlargement, or the reference composition for a refusal.
#include "canvas/extend_buffer.h"

#include "boundary/buffer_shape.h"
#include "boundary/pixel_buffer.h"
#include "canvas/extend_block.h"
#include "canvas/extend_canvas.h"

namespace velmora {

// Validates an enlargement request, then takes one of two routes to the new block. A size no
// smaller in either direction goes to extend_block, which needs no intermediate image. A smaller
// one goes through a ColorImage, where extend_canvas throws.
void check_extend_arguments(std::int32_t cols, std::int32_t rows, std::int32_t new_cols,
                            std::int32_t new_rows, std::int32_t bytes_per_pixel) {
    check_buffer_shape(rows, cols, bytes_per_pixel);
    check_extent("new_rows", new_rows);
    check_extent("new_cols", new_cols);
    // Called for its size check on the enlarged buffer; the result is not used.
    buffer_bytes(new_rows, new_cols, bytes_per_pixel);
}

std::unique_ptr<unsigned char[]> extend_buffer(const unsigned char* data, std::int32_t cols,
                                               std::int32_t rows, std::int32_t new_cols,
                                               std::int32_t new_rows, std::int32_t bytes_per_pixel,
                                               bool fill_white) {
    check_extend_arguments(cols, rows, new_cols, new_rows, bytes_per_pixel);
    // extend_block relies on this test: at 3 bytes per pixel, going from 100 to 90 columns would
    // make its unsigned row - kept (270 - 300) wrap to a huge fill length.
    if (new_rows < rows || new_cols < cols) {
        // Refused as the reference refuses it: the image is built, then extend_canvas throws.
        return extend_buffer_reference(data, cols, rows, new_cols, new_rows, bytes_per_pixel,
                                       fill_white);
    }
    return extend_block(data, cols, rows, new_cols, new_rows, bytes_per_pixel, fill_white);
}

std::unique_ptr<unsigned char[]> extend_buffer_reference(
    const unsigned char* data, std::int32_t cols, std::int32_t rows, std::int32_t new_cols,
    std::int32_t new_rows, std::int32_t bytes_per_pixel, bool fill_white) {
    check_extend_arguments(cols, rows, new_cols, new_rows, bytes_per_pixel);
    // Rows come first here but columns first in extend_canvas; swapped integers would still
    // compile.
    ColorImage image = image_from_buffer(data, rows, cols, bytes_per_pixel);
    extend_canvas(image, new_cols, new_rows, fill_white);
    return image_to_buffer(image, bytes_per_pixel);
}

}  // namespace velmora
