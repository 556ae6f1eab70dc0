// The in-order float sum of squared deviations one addition at a time: the reference that the
// blocked sum (blocked_sum.h) reproduces, and its fallback.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "detect/blur_terms.h"
#include "detect/run_sum.h"

namespace velmora {

// The in-order float sum of table[index] over a stream of response indices, with runs of equal
// indices kept as counts until they end.
class OrderedSum {
  public:
    static constexpr unsigned zero_index = response_offset;  // index of the response 0

    explicit OrderedSum(const float* table) : table_(table) {}

    [[gnu::always_inline]] void push(unsigned index, std::uint64_t count) {
        if (index == run_) {
            count_ += count;
            return;
        }
        flush();
        run_ = index;
        count_ = count;
    }

    // The 16 responses lo (lanes 0..7) and hi (lanes 8..15), in order.
    [[gnu::always_inline]] void push16(__m128i lo, __m128i hi) {
        const __m128i run = _mm_set1_epi16(static_cast<short>(run_ - zero_index));
        const unsigned same =
            lane_mask(_mm_packs_epi16(_mm_cmpeq_epi16(lo, run), _mm_cmpeq_epi16(hi, run)));
        if (same == 0xFFFFu) {
            count_ += 16;
            return;
        }
        alignas(16) std::int16_t v[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(v), lo);
        _mm_store_si128(reinterpret_cast<__m128i*>(v + 8), hi);
        // Lanes at the start that continue the run, lanes at the end (8 or more) that start
        // the next one; the lanes between are added one by one.
        const unsigned first = static_cast<unsigned>(__builtin_ctz(~same));
        count_ += first;
        flush();
        unsigned end = 16;
        if (v[8] == v[15]) {
            const __m128i last = _mm_set1_epi16(v[15]);
            const unsigned differ =
                ~lane_mask(_mm_packs_epi16(_mm_cmpeq_epi16(lo, last), _mm_cmpeq_epi16(hi, last))) &
                0xFFFFu;
            end = differ == 0 ? 0 : 32 - static_cast<unsigned>(__builtin_clz(differ));
            if (end < first) end = first;
        }
        float s = sum_;
        if (first == 0 && end == 16) {
            for (unsigned k = 0; k < 16; ++k) s += entry(v[k]);
        } else {
            for (unsigned k = first; k < end; ++k) s += entry(v[k]);
        }
        sum_ = s;
        run_ = static_cast<unsigned>(v[15] + response_offset);
        count_ = 16 - end;
    }

    // The sum without the run still being counted: a lower bound of the sum, since every
    // addend is non-negative.
    float settled() const { return sum_; }

    // Adds the run being counted; afterwards settled() is the whole sum so far.
    [[gnu::always_inline]] void flush() {
        if (count_ < 8) {  // short runs: plain additions
            for (; count_ > 0; --count_) sum_ += table_[run_];
            return;
        }
        sum_ = add_repeated(sum_, table_[run_], count_);
        count_ = 0;
    }

    // requires: no run being counted (flush() called since the last push).
    // ensures: the sum so far becomes `sum`, which the caller has added exactly.
    void settle_at(float sum) { sum_ = sum; }

    float finish() {
        flush();
        return sum_;
    }

  private:
    static unsigned lane_mask(__m128i bytes) {
        return static_cast<unsigned>(_mm_movemask_epi8(bytes));
    }
    float entry(std::int16_t response) const {
        return table_[static_cast<unsigned>(response + response_offset)];
    }

    const float* table_;
    float sum_ = 0.0f;
    unsigned run_ = zero_index;
    std::uint64_t count_ = 0;
};

}  // namespace velmora
