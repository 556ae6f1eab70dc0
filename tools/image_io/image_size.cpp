// The size limit every reader checks from a file's header, and new pixel buffers.
#include <cstdio>

#include "image.h"

namespace velmora::cli {

// Sizes pass through two tiers: check_image_size enforces the fixed bound of 2^31 bytes at three
// bytes per pixel, and check_page_limits applies it first, then the caller's pixel and memory
// limits. make_image uses the fixed bound too, so its buffer is never sized from unchecked
// dimensions.
void check_image_size(std::int64_t rows, std::int64_t cols) {
    // limit / 3 truncates to 715827882; at 30000 rows, 23860 columns pass (2147400000 bytes) and
    // 23861 are refused.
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

namespace {

// Decimal gigabytes to three significant digits: the default max_memory of 8 << 30 bytes prints as
// "8.59 GB".
std::string gigabytes(std::int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g GB", static_cast<double>(bytes) / 1e9);
    return text;
}

}  // namespace

void check_page_limits(std::int64_t rows, std::int64_t cols, std::int64_t bytes,
                       const ReadLimits& limits) {
    // Must come first: it caps rows * cols at 715827882, so the pixel products below cannot
    // overflow.
    check_image_size(rows, cols);
    if (rows * cols > limits.max_pixels) {
        throw ImageError("image of " + std::to_string(cols) + " x " + std::to_string(rows) +
                         " pixels is over the limit of " + std::to_string(limits.max_pixels) +
                         " pixels (--max-pixels)");
    }
    const std::int64_t need = bytes + rows * cols * check_bytes_per_pixel;
    if (need > limits.max_memory) {
        throw ImageError("image of " + std::to_string(cols) + " x " + std::to_string(rows) +
                         " pixels needs about " + gigabytes(need) +
                         " to read and check, over the limit of " + gigabytes(limits.max_memory) +
                         " (--max-memory)");
    }
}

}  // namespace velmora::cli
