// The size limit every reader checks from a file's header, and new pixel buffers.
#include "image.h"

namespace velmora::cli {

void check_image_size(std::int64_t rows, std::int64_t cols) {
    constexpr std::int64_t limit = std::int64_t{1} << 31;
    if (rows <= 0 || cols <= 0) throw ImageError("image has no pixels");
    // Compared by division so that no product can overflow.
    if (cols > limit / 3 / rows) {
        throw ImageError("image of " + std::to_string(cols) + " x " + std::to_string(rows) +
                         " pixels is too large (the library takes under 2^31 bytes of pixels)");
    }
}

Image make_image(std::int64_t rows, std::int64_t cols, std::int32_t channels) {
    check_image_size(rows, cols);
    Image image;
    image.rows = static_cast<std::int32_t>(rows);
    image.cols = static_cast<std::int32_t>(cols);
    image.channels = channels;
    image.pixels.resize(static_cast<std::size_t>(rows * cols * channels));
    return image;
}

}  // namespace velmora::cli
