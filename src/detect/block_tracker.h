// Row-by-row bookkeeping of the uniform block scan and region merge, for passes that see each
// row once.
#pragma once

#include <cstdint>
#include <vector>

#include "detect/block_merge.h"
#include "image_types.h"

namespace velmora {

// Follows the grid blocks of one block size while the rows of an image go by, from per-row bit
// sets of the pixels sought (bit c of a row set when column c qualifies). The blocks whose every
// pixel qualified are the blocks of scan_uniform_blocks, in its order; they are merged as they
// come (BlockMerge), with the first-fit rule of merge_overlapping, so only the regions are kept.
class BlockTracker {
  public:
    BlockTracker(long rows, long cols, long block_size);

    long block_size() const { return size_; }
    long block_cols() const { return block_cols_; }
    // Columns [0, scan_cols()) hold every examined block.
    long scan_cols() const { return block_cols_ * size_; }
    // Row r lies in an examined block row.
    bool in_scan(long r) const { return r < scan_rows_; }

    // requires: the rows of each block row are given in ascending order, none skipped unless
    //   no block of the block row can qualify any more. bits: the row's bit set, 16 columns per
    //   word, correct at least over the blocks still alive (see refresh), readable 8 bytes past
    //   scan_cols() / 8.
    // ensures: keeps the columns still set in every row of the block row so far; at the last row
    //   of a block row merges the qualifying blocks into the regions.
    // throws: std::bad_alloc.
    void add_row(long r, const std::uint16_t* bits);

    // Recomputes which blocks of the current block row can still qualify; returns how many.
    // Between calls the flags may still be set for blocks that have failed since.
    long refresh();
    bool alive(long b) const { return alive_[static_cast<std::size_t>(b)] != 0; }
    long alive_count() const { return alive_count_; }
    // Blocks that qualified so far, before merging.
    std::int64_t block_count() const { return block_count_; }

    RectList take_regions() { return merge_.take_regions(); }

  private:
    bool block_set(long b) const;

    long size_;
    long block_cols_;
    long scan_rows_;
    long alive_count_ = 0;
    std::int64_t block_count_ = 0;
    std::vector<std::uint64_t> kept_;  // AND of the bit sets of the block row's rows so far
    std::vector<unsigned char> alive_;
    BlockMerge merge_;
};

}  // namespace velmora
