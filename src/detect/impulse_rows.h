// Impulse-noise test of one row from the extreme-pixel bits of it and its two neighbours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "image_types.h"

namespace velmora {

// What the impulse test found, as the bit sets of the finds: for each row with finds, its words
// of 64 columns that hold one, with the word's index. A find at (r, c) stands for the rectangle
// (c - 1, r - 1, c + 1, r + 1) of find_impulse_noise; the records are written straight from here.
// At most 12 bytes per 64 pixels, however many finds there are.
struct ImpulseList {
    std::vector<std::uint64_t> hits;   // bit k: a find at column 64 * words[i] + k
    std::vector<std::uint32_t> words;  // ascending within a row
    // (row, end): the row's words are [previous end, end); rows ascending, none without finds.
    std::vector<std::pair<std::uint32_t, std::size_t>> rows;
    std::size_t count = 0;  // finds: bits set in hits

    std::size_t size() const { return count; }
};

// requires: 1 <= r <= rows - 2 of an image of cols >= 3 columns, rows after those already in
//   found; above, here, below: bit sets of the extreme pixels (gray below 30 or above 225) of
//   rows r - 1, r, r + 1, 16 columns per word, readable up to the next multiple of 64 columns;
//   bits at cols and beyond are ignored.
// ensures: appends the row's finds: every column c in 1..cols - 2 whose pixel is extreme while
//   its eight neighbours are not.
// throws: std::bad_alloc.
void find_impulses_in_row(const std::uint16_t* above, const std::uint16_t* here,
                          const std::uint16_t* below, long r, long cols, ImpulseList& found);

}  // namespace velmora
