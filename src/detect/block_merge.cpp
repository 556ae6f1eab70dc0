// The first-fit merge of merge_overlapping without its walk over every region.
//
// Why the answer is the same. Let s be the block size. A region is the smallest rectangle
// holding its blocks, so its left and right are multiples of s: block columns lb .. rb, pixel
// columns lb * s .. (rb + 1) * s. Call the block columns lb - 1 .. rb + 1 its reach. Its bottom is
// the top of its last block row plus s.
//  1. A region overlaps the block (t, b) exactly when its bottom is at least t and b lies in
//     its reach. Rows: the region's blocks all came earlier, so its top is at most t, which is
//     below the block's bottom t + s; the rows meet when the region's bottom is at least t.
//     Columns: lb * s <= b * s + s and (rb + 1) * s >= b * s, that is lb - 1 <= b <= rb + 1.
//  2. Tops are multiples of s, so the bottom is at least t exactly when the region took a block
//     in block row t - s or t: call it live. Tops never decrease, so a region that is not live
//     never becomes live again; skipping it never changes which region a block joins.
//  3. merge_into walks the regions in list order and stops at the first overlap. By 1 and 2 that
//     is the earliest live region whose reach holds b, and a new region when there is none.
//  4. first_[b + 1] holds exactly that region for every column b right of the last block:
//     - At the first block of row t the live regions are those touched in row t - s (none when
//       that row had no block). Painting their reaches in list order, each over the columns
//       not painted yet, gives every column the earliest region whose reach holds it.
//     - A block b joining region g: b lay in g's old reach, so the new reach
//       min(lb, b) - 1 .. max(rb, b) + 1 gains at most column b + 1 right of b. A new region g
//       has the reach b - 1 .. b + 1. Either way first_[b + 2] = min(first_[b + 2], g) keeps
//       the columns right of b exact, and a region stays live until the row ends.
//     Joining also makes g live for row t + s, so it is noted in touched_ for the next rebuild.
// Cost: O(1) per block; per block row with a block, the sort of its touched regions and the
// painting, which visits each column once (the next-unpainted links skip painted ones).
#include "detect/block_merge.h"

#include <algorithm>
#include <limits>

namespace velmora {
namespace {

constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

}  // namespace

BlockMerge::BlockMerge(long block_cols, long block_size)
    : block_cols_(block_cols), size_(block_size) {}

void BlockMerge::start_row(long top) {
    if (first_.empty()) {
        // Allocated at the first block: most pages have none. Index block_cols + 2 is the
        // painting's end marker.
        const std::size_t n = static_cast<std::size_t>(block_cols_) + 2;
        first_.assign(n, none);
        next_.resize(n + 1);
        for (std::size_t i = 0; i <= n; ++i) next_[i] = static_cast<std::uint32_t>(i);
    }
    for (const std::uint32_t i : written_) {
        first_[i] = none;
        next_[i] = i;
    }
    written_.clear();
    if (top_ >= 0 && top == top_ + size_) {
        // Mostly in order already: new regions come in order, and so do regions that continue
        // straight down.
        if (!std::is_sorted(touched_.begin(), touched_.end())) {
            std::sort(touched_.begin(), touched_.end());
        }
        auto unpainted = [this](std::uint32_t i) {
            while (next_[i] != i) {  // path halving
                next_[i] = next_[next_[i]];
                i = next_[i];
            }
            return i;
        };
        for (const std::uint32_t g : touched_) {
            const dlib::rectangle& region = regions_[g];
            // The reach lb - 1 .. rb + 1 at indices lb .. rb + 2, with rb + 1 = right / s.
            const auto last = static_cast<std::uint32_t>(region.right() / size_ + 1);
            for (std::uint32_t i = unpainted(static_cast<std::uint32_t>(region.left() / size_));
                 i <= last; i = unpainted(i)) {
                first_[i] = g;
                next_[i] = i + 1;
                written_.push_back(i);
            }
        }
    }
    touched_.clear();
    top_ = top;
}

void BlockMerge::add(long top, long b) {
    if (top != top_) start_row(top);
    const dlib::rectangle block(b * size_, top, b * size_ + size_, top + size_);
    const auto at = static_cast<std::size_t>(b + 1);
    std::uint32_t g = first_[at];
    if (g != none) {
        dlib::rectangle& region = regions_[g];
        if (region.bottom() != block.bottom()) touched_.push_back(g);
        region = region + block;
    } else {
        g = static_cast<std::uint32_t>(regions_.size());
        regions_.push_back(block);
        touched_.push_back(g);
    }
    if (g < first_[at + 1]) {
        first_[at + 1] = g;
        written_.push_back(static_cast<std::uint32_t>(at + 1));
    }
}

}  // namespace velmora
