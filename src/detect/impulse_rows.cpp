// Word-parallel impulse test: 64 pixels per step, the eight-neighbour check as bit operations.
#include "detect/impulse_rows.h"

#include <cstring>

namespace velmora {

namespace {

// The 64 columns from 64 * w on (little-endian words of 16 columns).
std::uint64_t word64(const std::uint16_t* bits, long w) {
    std::uint64_t word;
    std::memcpy(&word, bits + 4 * w, sizeof word);
    return word;
}

}  // namespace

void find_impulses_in_row(const std::uint16_t* above, const std::uint16_t* here,
                          const std::uint16_t* below, long r, long cols, ImpulseList& found) {
    const std::size_t before = found.words.size();
    const long words = (cols + 63) / 64;
    auto column_any = [&](long w) { return word64(above, w) | word64(here, w) | word64(below, w); };
    for (long w = 0; w < words; ++w) {
        const std::uint64_t e = word64(here, w);
        if (e == 0) continue;
        // v: an extreme pixel straight above or below; h: anything extreme in the column.
        const std::uint64_t v = word64(above, w) | word64(below, w);
        const std::uint64_t h = v | e;
        const std::uint64_t h_prev = w > 0 ? column_any(w - 1) : 0;
        const std::uint64_t h_next = w + 1 < words ? column_any(w + 1) : 0;
        const std::uint64_t left = (h << 1) | (h_prev >> 63);   // column c - 1 extreme
        const std::uint64_t right = (h >> 1) | (h_next << 63);  // column c + 1 extreme
        std::uint64_t hits = e & ~v & ~left & ~right;
        // Candidates are the columns 1..cols - 2 only.
        const long first = w * 64;
        if (first == 0) hits &= ~std::uint64_t{1};
        const long last = cols - 2;  // >= 1
        if (last < first + 63) {
            hits &= last < first ? 0 : (~std::uint64_t{0} >> (63 - (last - first)));
        }
        if (hits == 0) continue;
        found.hits.push_back(hits);
        found.words.push_back(static_cast<std::uint32_t>(w));
        found.count += static_cast<std::size_t>(__builtin_popcountll(hits));
    }
    if (found.words.size() != before) {
        found.rows.emplace_back(static_cast<std::uint32_t>(r), found.words.size());
    }
}

}  // namespace velmora
