// First-fit region merge of grid blocks that arrive in scan order, at constant cost per block.
#pragma once

#include <cstdint>
#include <vector>

#include "image_types.h"

namespace velmora {

// Gives the regions of merge_overlapping, in its order, for the rectangles of grid blocks
// (left b * size, top t, right b * size + size, bottom t + size) handed over one at a time in
// scan order: block rows from top to bottom, each from left to right. Each block costs O(1);
// each block row that has a block also costs the columns covered by the regions it may join.
class BlockMerge {
  public:
    // requires: block_cols >= 0, block_size >= 1, fewer than 2^32 - 1 blocks and block columns.
    BlockMerge(long block_cols, long block_size);

    // requires: top is a multiple of the block size, 0 <= b < block_cols; (top, b) comes after
    //   the previous block in scan order (a larger top, or the same top and a larger b).
    // ensures: folds the block into the regions as merge_into would.
    // throws: std::bad_alloc.
    void add(long top, long b);

    RectList take_regions() { return std::move(regions_); }

  private:
    void start_row(long top);

    long block_cols_;
    long size_;
    long top_ = -1;  // the block row of the last block, -1 before the first
    // Per block column -1 .. block_cols (at index column + 1): the earliest region that a block
    // in the column would join, or `none`; exact for the columns right of the last block.
    std::vector<std::uint32_t> first_;
    std::vector<std::uint32_t> next_;     // next index not yet painted, while first_ is rebuilt
    std::vector<std::uint32_t> written_;  // indices of first_ set since the last rebuild
    std::vector<std::uint32_t> touched_;  // regions joined or started in the current block row
    RectList regions_;
};

}  // namespace velmora
