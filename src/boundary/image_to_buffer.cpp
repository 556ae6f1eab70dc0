// Writes a colour image into a newly allocated buffer in the host's interleaved layout.
#include <cstring>

#include "boundary/buffer_shape.h"
#include "boundary/pixel_buffer.h"

namespace velmora {

std::unique_ptr<unsigned char[]> new_pixel_block(long rows, long cols,
                                                 std::int32_t bytes_per_pixel) {
    check_buffer_shape(rows, cols, bytes_per_pixel);
    // One of the two blocks the library hands to the host: a plain byte array, so that one
    // release routine frees either kind.
    return std::unique_ptr<unsigned char[]>(
        new unsigned char[buffer_bytes(rows, cols, bytes_per_pixel)]);
}

std::unique_ptr<unsigned char[]> image_to_buffer(const ColorImage& image,
                                                 std::int32_t bytes_per_pixel) {
    std::unique_ptr<unsigned char[]> block =
        new_pixel_block(image.nr(), image.nc(), bytes_per_pixel);
    // No pixels, nothing to write; and no walk over up to 2^31 - 1 empty rows.
    if (image.nr() == 0 || image.nc() == 0) return block;
    const std::size_t stride = static_cast<std::size_t>(bytes_per_pixel);
    // Bytes no pixel writes are zero, so that no byte of the block is left as the heap had it.
    const std::size_t rest = bytes_per_pixel > 3 ? stride - 3 : 0;
    unsigned char* pixel = block.get();
    for (long r = 0; r < image.nr(); ++r) {
        for (long c = 0; c < image.nc(); ++c, pixel += stride) {
            const dlib::bgr_pixel& in = image[r][c];
            pixel[0] = in.red;
            if (bytes_per_pixel >= 2) {
                pixel[1] = in.green;
                pixel[2] = in.blue;
                std::memset(pixel + 3, 0, rest);
            }
        }
    }
    // A gray block is three bytes per pixel, the pixels in its first third.
    if (bytes_per_pixel == 1) {
        const std::size_t pixels = static_cast<std::size_t>(image.nr()) * image.nc();
        std::memset(block.get() + pixels, 0, 2 * pixels);
    }
    return block;
}

}  // namespace velmora
