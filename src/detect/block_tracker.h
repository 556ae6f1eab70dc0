// Row-by-row bookkeeping of the uniform block scan, for passes that see each row once.
#pragma once

#include <cstdint>
#include <vector>

#include "image_types.h"

namespace velmora {

// Follows the grid blocks of one block size while the rows of an image go by, from per-row bit
// sets of the pixels sought (bit c of a row set when column c qualifies), and yields the blocks
// whose every pixel qualified, in the order and with the rectangles of scan_uniform_blocks.
class BlockTracker {
  public:
    BlockTracker(long rows, long cols, long block_size);

    // True when row r lies in an examined block row that still has a candidate block.
    bool wants_row(long r) const { return r < scan_rows_ && (r % size_ == 0 || alive_count_ > 0); }
    // Columns [0, scan_cols()) hold every examined block.
    long scan_cols() const { return block_cols_ * size_; }
    long block_size() const { return size_; }
    // Whether block column b is still a candidate in the current block row (after begin_row).
    bool alive(long b) const { return alive_[static_cast<std::size_t>(b)] != 0; }
    long block_cols() const { return block_cols_; }

    // requires: rows are given in ascending order, each once, with wants_row(r).
    // Starts a new block row at its first row.
    void begin_row(long r);
    // requires: begin_row(r) called. bits: the row's bit set, 16 columns per word, readable
    //   8 bytes past scan_cols() / 8. Drops the blocks that the row disqualifies, and at the last
    //   row of a block row appends the surviving blocks.
    // throws: std::bad_alloc.
    void add_row(long r, const std::uint16_t* bits);

    RectList take_blocks() { return std::move(blocks_); }

  private:
    long size_;
    long block_cols_;
    long scan_rows_;
    long alive_count_ = 0;
    std::vector<unsigned char> alive_;
    RectList blocks_;
};

}  // namespace velmora
