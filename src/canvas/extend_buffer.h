// The enlargement request behind both extension entry points.
#pragma once

#include <cstdint>
#include <memory>

namespace velmora {

// throws: std::invalid_argument for a negative size, an invalid stride or a buffer (old or new
//   size) of 2^31 bytes or more; nothing is read, allocated or printed before.
void check_extend_arguments(std::int32_t cols, std::int32_t rows, std::int32_t new_cols,
                            std::int32_t new_rows, std::int32_t bytes_per_pixel);

// ensures: the enlarged image as a new pixel block in the caller's layout, written once by
//   extend_block; byte for byte the block of extend_buffer_reference, non-pixel bytes zero.
//   Prints nothing.
// throws: as check_extend_arguments; std::invalid_argument("Width or height less then
//   origin.") for a smaller size, after the image is built; std::bad_alloc.
std::unique_ptr<unsigned char[]> extend_buffer(const unsigned char* data, std::int32_t cols,
                                               std::int32_t rows, std::int32_t new_cols,
                                               std::int32_t new_rows, std::int32_t bytes_per_pixel,
                                               bool fill_white);

// The straightforward composition, image_from_buffer, extend_canvas and image_to_buffer: the
// readable reference, and the path of a refused smaller size.
std::unique_ptr<unsigned char[]> extend_buffer_reference(
    const unsigned char* data, std::int32_t cols, std::int32_t rows, std::int32_t new_cols,
    std::int32_t new_rows, std::int32_t bytes_per_pixel, bool fill_white);

}  // namespace velmora
