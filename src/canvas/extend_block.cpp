// Copies each kept row and fills the rest of the new block in one sequential sweep.
#include "canvas/extend_block.h"

#include <cstring>

#include "boundary/pixel_buffer.h"

namespace velmora {

std::unique_ptr<unsigned char[]> extend_block(const unsigned char* data, std::int32_t cols,
                                              std::int32_t rows, std::int32_t new_cols,
                                              std::int32_t new_rows, std::int32_t bytes_per_pixel,
                                              bool fill_white) {
    std::unique_ptr<unsigned char[]> block = new_pixel_block(new_rows, new_cols, bytes_per_pixel);
    const int fill = fill_white ? 0xFF : 0x00;
    // Bytes per pixel in the layout: a gray buffer carries its pixels in the first bytes.
    const std::size_t pixel = bytes_per_pixel < 2 ? 1 : static_cast<std::size_t>(bytes_per_pixel);
    const std::size_t kept = static_cast<std::size_t>(cols) * pixel;
    const std::size_t row = static_cast<std::size_t>(new_cols) * pixel;
    unsigned char* out = block.get();
    if (pixel > 3) {
        // Bytes 3 and on of a pixel are neither read nor written: three bytes per pixel. The
        // walk is over the output's pixels, none when it has no columns.
        const std::int32_t walked_rows = new_cols == 0 ? 0 : new_rows;
        for (std::int32_t r = 0; r < walked_rows; ++r) {
            const std::int32_t kept_cols = r < rows ? cols : 0;
            const unsigned char* in =
                kept_cols > 0 ? data + static_cast<std::size_t>(r) * kept : nullptr;
            for (std::int32_t c = 0; c < kept_cols; ++c, out += pixel) {
                std::memcpy(out, in + static_cast<std::size_t>(c) * pixel, 3);
            }
            for (std::int32_t c = kept_cols; c < new_cols; ++c, out += pixel) {
                std::memset(out, fill, 3);
            }
        }
        return block;
    }
    // An image without pixels is all fill; no walk over up to 2^31 - 1 empty rows.
    const std::int32_t kept_rows = kept == 0 ? 0 : rows;
    for (std::int32_t r = 0; r < kept_rows; ++r, out += row) {
        std::memcpy(out, data + static_cast<std::size_t>(r) * kept, kept);
        std::memset(out + kept, fill, row - kept);
    }
    std::memset(out, fill, static_cast<std::size_t>(new_rows - kept_rows) * row);
    return block;
}

}  // namespace velmora
