// Refuses strides, sizes and byte counts that would make the conversions leave a buffer.
#include "boundary/buffer_shape.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace velmora {

void check_pixel_stride(std::int32_t bytes_per_pixel) {
    // 0 reads every pixel from one byte, 2 overlaps neighbouring pixels and reads past the end,
    // and a negative stride walks before the buffer: none of them describes a real layout.
    if (bytes_per_pixel == 1 || bytes_per_pixel >= 3) return;
    throw std::invalid_argument("bytes_per_pixel must be 1 or at least 3, got " +
                                std::to_string(bytes_per_pixel));
}

void check_extent(const char* name, std::int64_t value) {
    if (value >= 0) return;
    throw std::invalid_argument(std::string(name) + " must not be negative, got " +
                                std::to_string(value));
}

std::size_t buffer_bytes(std::int64_t rows, std::int64_t cols, std::int32_t bytes_per_pixel) {
    const std::int64_t stride = std::max<std::int64_t>(3, bytes_per_pixel);
    // rows and cols are at most 2^31 - 1 each, so rows * cols fits in 62 bits; the stride is
    // applied only after the product is known to be small enough.
    const std::int64_t pixels = rows * cols;
    if (pixels <= max_buffer_bytes / stride) return static_cast<std::size_t>(pixels * stride);
    throw std::invalid_argument(
        "an image of " + std::to_string(rows) + " rows and " + std::to_string(cols) + " cols at " +
        std::to_string(bytes_per_pixel) + " bytes per pixel needs a buffer of 2^31 bytes or more");
}

void check_buffer_shape(std::int64_t rows, std::int64_t cols, std::int32_t bytes_per_pixel) {
    check_pixel_stride(bytes_per_pixel);
    check_extent("rows", rows);
    check_extent("cols", cols);
    buffer_bytes(rows, cols, bytes_per_pixel);
}

}  // namespace velmora
