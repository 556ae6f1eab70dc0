// Copies each kept row and fills the rest of the new block in one sequential sweep.
#include "canvas/extend_block.h"

#include <cstring>

#include "boundary/pixel_buffer.h"

namespace velmora {
namespace {

// Four bytes per pixel, one 32-bit store each: the input's word with its fourth byte cleared
// (read, never kept), or the fill word. The loops vectorise.
void write_word_pixels(unsigned char* out, const unsigned char* data, std::int32_t cols,
                       std::int32_t rows, std::int32_t new_cols, std::int32_t walked_rows,
                       unsigned char fill) {
    const unsigned char rgb_bytes[4] = {0xFF, 0xFF, 0xFF, 0x00};
    const unsigned char fill_bytes[4] = {fill, fill, fill, 0x00};
    std::uint32_t rgb_mask, fill_word;
    std::memcpy(&rgb_mask, rgb_bytes, 4);
    std::memcpy(&fill_word, fill_bytes, 4);
    for (std::int32_t r = 0; r < walked_rows; ++r) {
        const std::int32_t kept_cols = r < rows ? cols : 0;
        const unsigned char* in =
            kept_cols > 0 ? data + static_cast<std::size_t>(r) * cols * 4 : nullptr;
        for (std::int32_t c = 0; c < kept_cols; ++c, out += 4) {
            std::uint32_t word;
            std::memcpy(&word, in + static_cast<std::size_t>(c) * 4, 4);
            word &= rgb_mask;
            std::memcpy(out, &word, 4);
        }
        for (std::int32_t c = kept_cols; c < new_cols; ++c, out += 4) {
            std::memcpy(out, &fill_word, 4);
        }
    }
}

// Five or more bytes per pixel: red, green and blue, then zeros up to the next pixel.
void write_wide_pixels(unsigned char* out, const unsigned char* data, std::int32_t cols,
                       std::int32_t rows, std::int32_t new_cols, std::int32_t walked_rows,
                       std::size_t pixel, unsigned char fill) {
    const std::size_t rest = pixel - 3;
    for (std::int32_t r = 0; r < walked_rows; ++r) {
        const std::int32_t kept_cols = r < rows ? cols : 0;
        const unsigned char* in =
            kept_cols > 0 ? data + static_cast<std::size_t>(r) * cols * pixel : nullptr;
        for (std::int32_t c = 0; c < kept_cols; ++c, out += pixel) {
            std::memcpy(out, in + static_cast<std::size_t>(c) * pixel, 3);
            std::memset(out + 3, 0, rest);
        }
        for (std::int32_t c = kept_cols; c < new_cols; ++c, out += pixel) {
            std::memset(out, fill, 3);
            std::memset(out + 3, 0, rest);
        }
    }
}

}  // namespace

std::unique_ptr<unsigned char[]> extend_block(const unsigned char* data, std::int32_t cols,
                                              std::int32_t rows, std::int32_t new_cols,
                                              std::int32_t new_rows, std::int32_t bytes_per_pixel,
                                              bool fill_white) {
    std::unique_ptr<unsigned char[]> block = new_pixel_block(new_rows, new_cols, bytes_per_pixel);
    const unsigned char fill = fill_white ? 0xFF : 0x00;
    // Bytes per pixel in the layout: a gray buffer carries its pixels in the first bytes.
    const std::size_t pixel = bytes_per_pixel < 2 ? 1 : static_cast<std::size_t>(bytes_per_pixel);
    const std::size_t kept = static_cast<std::size_t>(cols) * pixel;
    const std::size_t row = static_cast<std::size_t>(new_cols) * pixel;
    unsigned char* out = block.get();
    if (pixel > 3) {
        // The walk is over the output's pixels, none when it has no columns.
        const std::int32_t walked_rows = new_cols == 0 ? 0 : new_rows;
        if (pixel == 4) {
            write_word_pixels(out, data, cols, rows, new_cols, walked_rows, fill);
        } else {
            write_wide_pixels(out, data, cols, rows, new_cols, walked_rows, pixel, fill);
        }
        return block;
    }
    // An image without pixels is all fill; no walk over up to 2^31 - 1 empty rows.
    const std::int32_t kept_rows = kept == 0 ? 0 : rows;
    for (std::int32_t r = 0; r < kept_rows; ++r, out += row) {
        std::memcpy(out, data + static_cast<std::size_t>(r) * kept, kept);
        std::memset(out + kept, fill, row - kept);
    }
    const std::size_t pixel_bytes = static_cast<std::size_t>(new_rows) * row;
    std::memset(out, fill, pixel_bytes - static_cast<std::size_t>(kept_rows) * row);
    // A gray block is three bytes per pixel; the two thirds after the pixels are zero.
    if (pixel == 1) std::memset(block.get() + pixel_bytes, 0, 2 * pixel_bytes);
    return block;
}

}  // namespace velmora
