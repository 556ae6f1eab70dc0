// Impulse-noise test of one row from the extreme-pixel bits of it and its two neighbours.
#pragma once

#include <cstdint>

#include "image_types.h"

namespace velmora {

// requires: 1 <= r <= rows - 2 of an image of cols >= 3 columns; above, here, below: bit sets
//   of the extreme pixels (gray below 30 or above 225) of rows r - 1, r, r + 1, 16 columns per
//   word, readable up to the next multiple of 64 columns; bits at cols and beyond are ignored.
// ensures: appends (c - 1, r - 1, c + 1, r + 1) for every column c in 1..cols - 2, ascending,
//   whose pixel is extreme while its eight neighbours are not.
// throws: std::bad_alloc.
void find_impulses_in_row(const std::uint16_t* above, const std::uint16_t* here,
                          const std::uint16_t* below, long r, long cols, RectList& found);

}  // namespace velmora
