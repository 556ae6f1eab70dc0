// Grid scan for square blocks of a binary image in which every pixel is set.
#pragma once

#include <cstdint>

#include "image_types.h"

namespace velmora {

// requires: block_size >= 1 (0 yields an empty list).
// ensures: for block origins (r, c) on the grid 0, block_size, 2 * block_size, ... with
//   r + block_size < rows and c + block_size < cols, returns (c, r, c + block_size,
//   r + block_size) for every block whose block_size x block_size pixels are all non-zero, in
//   scan order. The rectangle reaches one pixel past the tested square, so grid neighbours share
//   a line.
// throws: std::bad_alloc.
RectList scan_uniform_blocks(const GrayImage& binary, std::uint64_t block_size);

}  // namespace velmora
