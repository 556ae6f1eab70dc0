// Builds the colour image from the host's interleaved buffer, bytes copied unchanged.
#include "boundary/buffer_shape.h"
#include "boundary/pixel_buffer.h"

namespace velmora {

ColorImage image_from_buffer(const unsigned char* data, std::int32_t rows, std::int32_t cols,
                             std::int32_t bytes_per_pixel) {
    check_buffer_shape(rows, cols, bytes_per_pixel);
    ColorImage image;
    image.set_size(rows, cols);
    // No pixels, nothing to read; and no walk over up to 2^31 - 1 empty rows.
    if (rows == 0 || cols == 0) return image;
    const std::size_t stride = static_cast<std::size_t>(bytes_per_pixel);
    const unsigned char* pixel = data;
    for (long r = 0; r < rows; ++r) {
        for (long c = 0; c < cols; ++c, pixel += stride) {
            dlib::bgr_pixel& out = image[r][c];
            if (bytes_per_pixel < 2) {
                out.red = out.green = out.blue = pixel[0];
            } else {
                out.red = pixel[0];
                out.green = pixel[1];
                out.blue = pixel[2];
            }
        }
    }
    return image;
}

}  // namespace velmora
