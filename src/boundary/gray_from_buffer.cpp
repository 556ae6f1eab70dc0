// The host's buffer straight to gray, one row at a time, without the colour image in between.
#include <cstring>

#include "boundary/assess_buffer.h"
#include "boundary/buffer_shape.h"

namespace velmora {

GrayImage gray_from_buffer(const unsigned char* data, std::int32_t rows, std::int32_t cols,
                           std::int32_t bytes_per_pixel) {
    check_buffer_shape(rows, cols, bytes_per_pixel);
    GrayImage gray;
    gray.set_size(rows, cols);
    if (rows == 0 || cols == 0) return gray;
    const std::size_t width = static_cast<std::size_t>(cols);
    const std::size_t stride = static_cast<std::size_t>(bytes_per_pixel);
    for (long r = 0; r < rows; ++r) {
        const unsigned char* in = data + static_cast<std::size_t>(r) * width * stride;
        unsigned char* out = &gray[r][0];
        if (bytes_per_pixel == 1) {
            std::memcpy(out, in, width);
        } else if (bytes_per_pixel == 3) {
            for (std::size_t c = 0; c < width; ++c) {
                const unsigned sum = in[3 * c] + in[3 * c + 1] + in[3 * c + 2];
                out[c] = static_cast<unsigned char>(sum / 3);
            }
        } else {
            for (std::size_t c = 0; c < width; ++c) {
                const unsigned char* p = in + c * stride;
                out[c] = static_cast<unsigned char>((p[0] + p[1] + p[2]) / 3u);
            }
        }
    }
    return gray;
}

}  // namespace velmora
