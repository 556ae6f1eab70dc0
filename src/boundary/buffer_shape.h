// Checks that a host's pixel-buffer description is one the library can address safely.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// Largest byte count of any pixel buffer the library reads or hands out (2^31 - 1).
inline constexpr std::int64_t max_buffer_bytes = 2147483647;

// requires: nothing. throws: std::invalid_argument naming the value unless bytes_per_pixel is 1
// or at least 3.
void check_pixel_stride(std::int32_t bytes_per_pixel);

// throws: std::invalid_argument naming the argument unless value >= 0.
void check_extent(const char* name, std::int64_t value);

// requires: rows, cols >= 0 and a valid stride.
// ensures: returns rows * cols * max(3, bytes_per_pixel), computed without overflow.
// throws: std::invalid_argument when that product is 2^31 or more.
std::size_t buffer_bytes(std::int64_t rows, std::int64_t cols, std::int32_t bytes_per_pixel);

// All three checks for one buffer whose sizes are called "rows" and "cols".
void check_buffer_shape(std::int64_t rows, std::int64_t cols, std::int32_t bytes_per_pixel);

}  // namespace velmora
