// Keeps one flag per block column of the current block row and clears it at the first row
// segment that is not wholly set.
#include "detect/block_tracker.h"

#include <cstring>

namespace velmora {

BlockTracker::BlockTracker(long rows, long cols, long block_size)
    : size_(block_size),
      // Origins r with r + size < rows: (rows - 1) / size of them, none for an empty image.
      block_cols_(cols > 0 ? (cols - 1) / block_size : 0),
      scan_rows_(rows > 0 && block_cols_ > 0 ? (rows - 1) / block_size * block_size : 0),
      alive_(static_cast<std::size_t>(block_cols_), 0) {}

void BlockTracker::begin_row(long r) {
    if (r % size_ != 0) return;
    std::memset(alive_.data(), 1, alive_.size());
    alive_count_ = block_cols_;
}

void BlockTracker::add_row(long r, const std::uint16_t* bits) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(bits);
    const std::uint64_t want = (std::uint64_t{1} << size_) - 1;
    for (long b = 0; b < block_cols_ && alive_count_ > 0; ++b) {
        if (!alive_[static_cast<std::size_t>(b)]) continue;
        const long c = b * size_;
        std::uint64_t word;
        std::memcpy(&word, bytes + c / 8, sizeof word);
        if (((word >> (c % 8)) & want) != want) {
            alive_[static_cast<std::size_t>(b)] = 0;
            --alive_count_;
        }
    }
    if (r % size_ != size_ - 1) return;
    const long top = r - (size_ - 1);
    for (long b = 0; b < block_cols_ && alive_count_ > 0; ++b) {
        if (!alive_[static_cast<std::size_t>(b)]) continue;
        blocks_.emplace_back(b * size_, top, b * size_ + size_, top + size_);
    }
    alive_count_ = 0;
}

}  // namespace velmora
