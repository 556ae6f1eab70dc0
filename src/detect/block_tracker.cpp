// Keeps, for the current block row, the columns that were set in every row so far, and judges
// the blocks from them at the block row's last row.
#include "detect/block_tracker.h"

#include <cstring>

namespace velmora {

BlockTracker::BlockTracker(long rows, long cols, long block_size)
    : size_(block_size),
      // Origins c with c + size < cols: (cols - 1) / size of them, none for an empty image.
      block_cols_(cols > 0 ? (cols - 1) / block_size : 0),
      scan_rows_(rows > 0 && block_cols_ > 0 ? (rows - 1) / block_size * block_size : 0),
      kept_(static_cast<std::size_t>((block_cols_ * block_size + 63) / 64 + 2), 0),
      alive_(static_cast<std::size_t>(block_cols_), 0),
      merge_(block_cols_, block_size) {}

bool BlockTracker::block_set(long b) const {
    const std::size_t c = static_cast<std::size_t>(b * size_);
    if (size_ >= 64) {
        // Wide blocks: whole words in the middle, partial words at both ends.
        const std::size_t end = c + static_cast<std::size_t>(size_);
        std::size_t bit = c;
        if (bit % 64 != 0) {
            const std::uint64_t want = ~std::uint64_t{0} << (bit % 64);
            if ((kept_[bit / 64] & want) != want) return false;
            bit += 64 - bit % 64;
        }
        for (; bit + 64 <= end; bit += 64) {
            if (kept_[bit / 64] != ~std::uint64_t{0}) return false;
        }
        if (bit < end) {
            const std::uint64_t want = (std::uint64_t{1} << (end - bit)) - 1;
            if ((kept_[bit / 64] & want) != want) return false;
        }
        return true;
    }
    const std::uint64_t want = (std::uint64_t{1} << size_) - 1;
    // Bits c .. c + size - 1 lie in word c / 64 and, past its end, in the next one.
    const std::uint64_t lo = kept_[c / 64] >> (c % 64);
    const std::uint64_t hi = c % 64 == 0 ? 0 : kept_[c / 64 + 1] << (64 - c % 64);
    return ((lo | hi) & want) == want;
}

void BlockTracker::add_row(long r, const std::uint16_t* bits) {
    const std::size_t words = static_cast<std::size_t>((scan_cols() + 63) / 64);
    if (r % size_ == 0) {
        std::memcpy(kept_.data(), bits, words * sizeof(std::uint64_t));
        alive_count_ = block_cols_;
        std::memset(alive_.data(), 1, alive_.size());
    } else {
        for (std::size_t w = 0; w < words; ++w) {
            std::uint64_t word;
            std::memcpy(&word, bits + 4 * w, sizeof word);
            kept_[w] &= word;
        }
    }
    if (r % size_ != size_ - 1) return;
    const long top = r - (size_ - 1);
    for (long b = 0; b < block_cols_; ++b) {
        if (block_set(b)) {
            ++block_count_;
            merge_.add(top, b);
        }
    }
    alive_count_ = 0;
    std::memset(alive_.data(), 0, alive_.size());
}

long BlockTracker::refresh() {
    long count = 0;
    for (long b = 0; b < block_cols_; ++b) {
        const unsigned char still = alive_[static_cast<std::size_t>(b)] & (block_set(b) ? 1 : 0);
        alive_[static_cast<std::size_t>(b)] = still;
        count += still;
    }
    alive_count_ = count;
    return count;
}

}  // namespace velmora
