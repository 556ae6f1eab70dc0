// Tests each grid block pixel by pixel, stopping at its first unset pixel.
#include "detect/scan_uniform_blocks.h"

namespace velmora {
namespace {

bool block_is_set(const GrayImage& binary, long top, long left, long size) {
    for (long i = 0; i < size; ++i) {
        const unsigned char* row = &binary[top + i][left];
        for (long j = 0; j < size; ++j) {
            if (row[j] == 0) return false;
        }
    }
    return true;
}

}  // namespace

RectList scan_uniform_blocks(const GrayImage& binary, std::uint64_t block_size) {
    RectList blocks;
    if (block_size == 0 || binary.nr() <= 0 || binary.nc() <= 0) return blocks;
    const std::uint64_t rows = static_cast<std::uint64_t>(binary.nr());
    const std::uint64_t cols = static_cast<std::uint64_t>(binary.nc());
    // "origin + block_size < extent" written as a difference so that no sum can wrap.
    for (std::uint64_t r = 0; r < rows && block_size < rows - r; r += block_size) {
        for (std::uint64_t c = 0; c < cols && block_size < cols - c; c += block_size) {
            // Here block_size < rows, cols < 2^63, so every value below fits a long.
            const long top = static_cast<long>(r);
            const long left = static_cast<long>(c);
            const long size = static_cast<long>(block_size);
            if (block_is_set(binary, top, left, size)) {
                blocks.emplace_back(left, top, left + size, top + size);
            }
        }
    }
    return blocks;
}

}  // namespace velmora
