// The enlargement request behind both extension entry points.
#pragma once

#include <cstdint>
#include <memory>

namespace velmora {

// throws: std::invalid_argument for a negative size, an invalid stride or a buffer (old or new
//   size) of 2^31 bytes or more; nothing is read, allocated or printed before.
void check_extend_arguments(std::int32_t cols, std::int32_t rows, std::int32_t new_cols,
                            std::int32_t new_rows, std::int32_t bytes_per_pixel);

// ensures: the enlarged image as a new pixel block in the caller's layout. Prints nothing.
// throws: as check_extend_arguments; std::invalid_argument("Width or height less then
//   origin.") for a smaller size, after the image is built; std::bad_alloc.
std::unique_ptr<unsigned char[]> extend_buffer(const unsigned char* data, std::int32_t cols,
                                               std::int32_t rows, std::int32_t new_cols,
                                               std::int32_t new_rows, std::int32_t bytes_per_pixel,
                                               bool fill_white);

}  // namespace velmora
