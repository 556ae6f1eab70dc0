// Pixel data and the description of one enlargement, shared by the tests of the two exported
// enlargement entry points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora::test {

// bytes bytes that differ from their neighbours, so that a misplaced copy shows.
inline std::vector<unsigned char> pattern(std::size_t bytes) {
    std::vector<unsigned char> data(bytes);
    for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<unsigned char>(i * 13 + 5);
    return data;
}

// An image of cols x rows pixels of stride bytes, grown to new_cols x new_rows.
struct Enlargement {
    std::int32_t cols, rows, new_cols, new_rows, stride;
    std::uint8_t fill_white;
};

}  // namespace velmora::test
