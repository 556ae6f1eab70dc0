// The in-order float sum of the squared deviations, computed a block of addends at a time and
// still equal bit for bit to adding them one by one (OrderedSum).
//
// Why a block may be added at once. Let the running float sum s lie in the binade
// [2^(e-1), 2^e), where the floats are exactly the multiples of u = 2^(e-24). For an addend
// x >= 0 let r(x) be the multiple of u nearest to x, and call x a tie when x / u has the
// fractional part 1/2 exactly. If x is no tie and s + r(x) <= 2^e - u, the exact s + x lies in
// [s, s + r(x) + u/2], inside the binade, so rounding it to the nearest float picks the multiple
// of u nearest to s + x, which is s + r(x) since s itself is a multiple of u: the addition adds
// exactly r(x), whatever s is. The sums only grow, so for a block x_1 .. x_m of addends none of
// which is a tie, s + r(x_1) + ... + r(x_m) <= 2^e - u bounds every intermediate sum as well,
// each addition stays inside the binade, and the m additions give exactly
// s + r(x_1) + ... + r(x_m). In units of u these are integers: s / u in [2^23, 2^24) and
// k_j = r(x_j) / u, which integer lanes add without error; the result (s / u + sum k_j) * u is a
// float again.
//
// The lanes. Each addend is formed the way the table of squared deviations holds it,
// d = (float)v - mean and x = d * d in float, which square_table checks against the table entry
// of every response before blocks are allowed. A block starts only from a sum s >= the block
// floor, a power of two above every table entry, so every addend is below 2^(e-1). Then the
// float t = x + 2^(e-1) lies in [2^(e-1), 2^e], where rounding to nearest, ties to even, picks
// a multiple of u nearest to x: t = 2^(e-1) + k * u with k = r(x) / u (at a tie, one of the
// two), so the bits of t are those of 2^(e-1) plus k, and x - (t - 2^(e-1)) is the remainder
// x - k * u, exact (a multiple of x's own unit, at most u/2 in magnitude), which is +-u/2
// exactly at a tie. A block adds at most 1024 addends, at most 128 of them per 32-bit lane, each
// k <= 2^23: no lane overflows. Steps of sixteen responses 0 (blank paper) are only counted: they
// add 16 times the k of the response 0, formed once per block the same way.
//
// Ties. Let x be a tie: x = (j + 1/2) * u for an integer j >= 0. The exact s + x = (S + j + 1/2)
// * u, S = s / u, lies halfway between (S + j) * u and (S + j + 1) * u, and rounding to nearest,
// ties to even, takes the one whose significand, S + j or S + j + 1 in units of u (2^23 is
// even), is even, as long as the result stays below 2^e. The lanes hold for a tie the k of t,
// which is the even one of j and j + 1 (t's own rounding is the same tie on the same grid), and
// a remainder +u/2 (k = j) or -u/2 (k = j + 1). So the addition adds k when S is even and the
// odd neighbour, k + 1 or k - 1 as the remainder is positive or negative, when S is odd; the sum
// is even afterwards either way. Its effect depends only on the parity of the running sum in
// units of u, which the integers know: the parity at a tie is that of the k added since the tie
// before (after which the sum was even), or of the block's starting S and the k before the
// first tie. A block whose lanes met a tie (a remainder of +-u/2, or blank steps when the
// response 0 is one) rounds its stored responses again in close(), as the lanes rounded them,
// takes their low bits of k, tie flags and remainder signs, and walks the parities
// (tie_parity.h): each tie at an odd sum adds +-1 to the block's total. Every addition adds at
// least 0, so a corrected total below 2^24 again bounds every intermediate sum, and the argument
// above holds at each addition. The hot loop is the same with or without ties; only the blocks
// that hold one pay for the second look, in the lanes rather than one float addition at a time.
//
// The fallback. A block is added one by one, in order, from its stored responses, when its
// total would reach 2^e (it would cross into the next binade, or its first addends are large
// next to the sum). Sums below the block floor (the first few thousand addends; zero,
// subnormal or small sums) and processors not rounding to nearest, or flushing subnormals, take
// the one-by-one path throughout. A sum meets about log2(N) binade crossings in N addends.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "detect/ordered_sum.h"
#include "detect/tie_parity.h"

namespace velmora {

// What the blocked sum needs of a call: the table of squared deviations, the mean it was made
// from, and the smallest sum from which blocks are used.
struct SquareTable {
    const float* table;
    float mean;
    float block_floor;  // a power of two above every entry, or infinity: never blocks
};

// requires: table holds response_values entries.
// ensures: block_floor is the smallest power of two above every entry when entry i equals
//   d * d in float for d = (float)(i - 1020) - mean, and the processor rounds to nearest without
//   flushing or zeroing subnormals; otherwise infinity, and the sum goes one by one.
SquareTable square_table(const float* table, float mean);

// The memory of a blocked sum: the one-by-one sum it settles into and the responses of the
// open block. Kept apart from BlockedSum, whose own state then never leaves registers.
struct SumStore {
    static constexpr int block_steps = 64;  // steps of 16 addends per block

    explicit SumStore(const float* table) : ordered(table) {}

    OrderedSum ordered;
    std::int16_t pending[16 * block_steps];
};

// ensures: adds the responses v[0..count-1] (count a multiple of 16) to sum in order.
void add_in_order(OrderedSum& sum, const std::int16_t* v, int count);

// Blocks of a sum so far added at once and added one by one (the fallback), for the tests.
struct BlockCounts {
    std::uint64_t at_once = 0;
    std::uint64_t one_by_one = 0;
    std::uint64_t with_ties = 0;  // blocks that held ties, resolved before adding them
};

// 16 responses in one vector (an AVX2 register).
typedef std::int16_t Responses16 __attribute__((vector_size(32)));

template <int W>
struct SumLanes;
template <>
struct SumLanes<4> {  // SSE2
    typedef float F __attribute__((vector_size(16)));
    typedef std::uint32_t U __attribute__((vector_size(16)));
    typedef std::int32_t I __attribute__((vector_size(16)));
};
template <>
struct SumLanes<8> {  // AVX2
    typedef float F __attribute__((vector_size(32)));
    typedef std::uint32_t U __attribute__((vector_size(32)));
    typedef std::int32_t I __attribute__((vector_size(32)));
    typedef std::int16_t H __attribute__((vector_size(16)));  // 8 responses
};

// The in-order sum of table[v + 1020] over a stream of responses v, with W float lanes. Written
// with the compilers' generic vectors, so that the same source is SSE2 code in the library's
// baseline functions and AVX2 code when inlined into a function compiled for AVX2. A plain value
// (its memory is the SumStore): a loop may keep a copy in registers and hand it back.
template <int W>
class BlockedSum {
    using F = typename SumLanes<W>::F;
    using U = typename SumLanes<W>::U;
    using I = typename SumLanes<W>::I;

  public:
    static constexpr int block_steps = SumStore::block_steps;
    static constexpr int lanes = W;

    // requires: store made from t.table, used by no other sum.
    BlockedSum(const SquareTable& t, SumStore& store)
        : ordered_(&store.ordered), pending_(store.pending), floor_(t.block_floor) {
        mean_ = F{} + t.mean;
    }

    // The 16 responses lo (lanes 0..7) and hi (lanes 8..15), in order.
    [[gnu::always_inline]] void push16(__m128i lo, __m128i hi) {
        if (state_ == State::idle) start();
        if (state_ == State::ordered) {
            ordered_->push16(lo, hi);
        } else {
            std::memcpy(pending_ + 16 * steps_, &lo, sizeof lo);
            std::memcpy(pending_ + 16 * steps_ + 8, &hi, sizeof hi);
            const __m128i zero = _mm_setzero_si128();
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(lo, hi), zero)) == 0xFFFF) {
                ++zero_steps_;  // blank paper: 16 responses 0
            } else if constexpr (W == 8) {
                using H = typename SumLanes<8>::H;
                add16((I)__builtin_shufflevector((H)lo, (H)hi, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                                 12, 13, 14, 15));
            } else {
                add16((I)lo);
                add16((I)hi);
            }
        }
        if (++steps_ == block_steps) close();
    }

    // The 16 responses in order, in one vector.
    [[gnu::always_inline]] void push16(const Responses16& v) {
        typedef std::int32_t Pairs __attribute__((vector_size(32)));
        const Pairs pairs = (Pairs)v;
        bool blank = true;
        for (int k = 0; k < 8; ++k) blank &= pairs[k] == 0;
        push16(v, blank);
    }

    // The same, with blank telling whether all 16 are 0, as the caller's instruction set tests
    // that fastest (AVX2: one vptest).
    [[gnu::always_inline]] void push16(const Responses16& v, bool blank) {
        if constexpr (W == 8) {
            if (state_ == State::idle) start();
            if (state_ == State::ordered) {
                __m128i lo, hi;
                std::memcpy(&lo, &v, sizeof lo);
                std::memcpy(&hi, reinterpret_cast<const char*>(&v) + sizeof lo, sizeof hi);
                ordered_->push16(lo, hi);
            } else {
                std::memcpy(pending_ + 16 * steps_, &v, sizeof v);
                if (blank) {  // 16 responses 0 (blank paper)
                    ++zero_steps_;
                } else {
                    add16((I)v);
                }
            }
            if (++steps_ == block_steps) close();
        } else {
            __m128i lo, hi;
            std::memcpy(&lo, &v, sizeof lo);
            std::memcpy(&hi, reinterpret_cast<const char*>(&v) + sizeof lo, sizeof hi);
            push16(lo, hi);
        }
    }

    // `count` times the response with index `index` (v + 1020).
    [[gnu::always_inline]] void push(unsigned index, std::uint64_t count) {
        close();
        ordered_->push(index, count);
    }

    float finish() {
        close();
        return ordered_->finish();
    }

    using Counts = BlockCounts;
    const Counts& counts() const { return counts_; }

  private:
    enum class State { idle, ordered, blocked };
    // Addends per 32-bit lane and step, in each of the two accumulators.
    static constexpr std::uint32_t per_lane = W == 8 ? 1 : 2;

    // Chooses how the block that begins here is added, from the sum it starts at.
    [[gnu::always_inline]] void start() {
        // The settled part is a lower bound of the sum: a run being counted is flushed only
        // when the sum is known to qualify.
        if (!(ordered_->settled() >= floor_)) {
            state_ = State::ordered;
            return;
        }
        ordered_->flush();
        std::uint32_t bits;
        const float s = ordered_->settled();
        std::memcpy(&bits, &s, sizeof bits);
        // s = (2^23 + m) * 2^(E - 150) for the exponent field E and the stored mantissa m: the
        // binade starts at 2^(E - 127), u = 2^(E - 150) and s / u = 2^23 + m. The floor (2^20
        // or more) keeps u / 2 normal.
        const std::uint32_t field = bits >> 23;
        units_ = (bits & 0x7FFFFFu) | 0x800000u;
        base_bits_ = field << 23;
        const std::uint32_t unit_bits = (field - 23u) << 23, half_bits = (field - 24u) << 23;
        float base, half;
        std::memcpy(&base, &base_bits_, sizeof base);
        std::memcpy(&unit_, &unit_bits, sizeof unit_);
        std::memcpy(&half, &half_bits, sizeof half);
        base_ = F{} + base;
        half_ = half;
        // The response 0 on this grid, for steps of 16 of them.
        const float x0 = mean_[0] * mean_[0];
        const float t0 = x0 + base;
        std::uint32_t t0_bits;
        std::memcpy(&t0_bits, &t0, sizeof t0_bits);
        zero_k_ = t0_bits - base_bits_;
        const float rest0 = x0 - (t0 - base);
        zero_tie_ = rest0 == half || rest0 == -half;
        state_ = State::blocked;
    }

    // The 16-bit responses in the 2W halves of v. Sign extension: the even responses of each
    // pair shifted up and back, the odd ones shifted down. Their order no longer matters:
    // integers add in any order, and a tie is a tie anywhere in the block.
    [[gnu::always_inline]] void add16(const I& v) {
        add_lanes((I)((U)v << 16) >> 16, k_lo_);
        add_lanes(v >> 16, k_hi_);
    }

    // Rounds the W addends of the responses v to units of u and adds them to acc.
    [[gnu::always_inline]] void add_lanes(const I& v, U& acc) {
        const F d = __builtin_convertvector(v, F) - mean_;
        const F x = d * d;
        const F t = x + base_;
        const F rest = x - (t - base_);
        acc += (U)t;
        high_ = high_ > rest ? high_ : rest;
        low_ = low_ < rest ? low_ : rest;
    }

    // The sign bits of the W lanes, lane k as bit k.
    [[gnu::always_inline]] static std::uint32_t sign_bits(const I& v) {
        if constexpr (W == 8) {
            const __m128i low = (__m128i)__builtin_shufflevector(v, v, 0, 1, 2, 3);
            const __m128i high = (__m128i)__builtin_shufflevector(v, v, 4, 5, 6, 7);
            return static_cast<std::uint32_t>(_mm_movemask_ps((__m128)low) |
                                              _mm_movemask_ps((__m128)high) << 4);
        } else {
            return static_cast<std::uint32_t>(_mm_movemask_ps((__m128)v));
        }
    }

    // What the ties of the open block add beyond their k, in units of u: its stored responses
    // rounded again as the lanes round them, 64 at a time, and their ties taken in order.
    [[gnu::always_inline]] int tie_correction() const {
        typedef std::int16_t Group __attribute__((vector_size(2 * W)));
        const std::uint32_t half_bits = ((base_bits_ >> 23) - 24u) << 23;
        TieWalk walk(units_);
        int correction = 0;
        const int count = 16 * steps_;
        for (int word = 0; word < count; word += 64) {
            const int n = count - word < 64 ? count - word : 64;
            std::uint64_t odd = 0, ties = 0, negative = 0;
            for (int g = 0; g < n; g += W) {
                Group r;
                std::memcpy(&r, pending_ + word + g, sizeof r);
                const F d = __builtin_convertvector(__builtin_convertvector(r, I), F) - mean_;
                const F x = d * d;
                const F t = x + base_;
                const F rest = x - (t - base_);
                odd |= std::uint64_t{sign_bits((I)((U)t << 31))} << g;
                ties |= std::uint64_t{sign_bits((I)(((U)rest & 0x7FFFFFFFu) == half_bits))} << g;
                negative |= std::uint64_t{sign_bits((I)rest)} << g;
            }
            const std::uint64_t at = walk.odd_ties(odd, ties, n);
            correction += TieWalk::bit_count(at & ~negative) - TieWalk::bit_count(at & negative);
        }
        return correction;
    }

    // Adds the open block, exactly at once or one by one; the next push starts a new one.
    [[gnu::always_inline]] void close() {
        if (state_ == State::blocked) {
            std::uint32_t k_lo[W], k_hi[W];
            float high[W], low[W];
            std::memcpy(k_lo, &k_lo_, sizeof k_lo);
            std::memcpy(k_hi, &k_hi_, sizeof k_hi);
            std::memcpy(high, &high_, sizeof high);
            std::memcpy(low, &low_, sizeof low);
            // Each lane holds its addends' k plus base_bits_ each (per_lane of them for every
            // step that was not blank), modulo 2^32; its k sum itself is below 2^31.
            const std::uint32_t bias =
                static_cast<std::uint32_t>(steps_ - zero_steps_) * per_lane * base_bits_;
            std::uint64_t total = units_ + std::uint64_t{16} * zero_steps_ * zero_k_;
            bool tie = zero_steps_ > 0 && zero_tie_;
            for (int k = 0; k < W; ++k) {
                total += static_cast<std::uint32_t>(k_lo[k] - bias);
                total += static_cast<std::uint32_t>(k_hi[k] - bias);
                tie |= high[k] == half_ || low[k] == -half_;
            }
            if (tie && total < (std::uint64_t{1} << 24)) {
                total += static_cast<std::uint64_t>(tie_correction());  // modulo 2^64
                ++counts_.with_ties;
            }
            if (total < (std::uint64_t{1} << 24)) {
                ordered_->settle_at(static_cast<float>(total) * unit_);
                ++counts_.at_once;
            } else {
                add_in_order(*ordered_, pending_, 16 * steps_);
                ++counts_.one_by_one;
            }
            k_lo_ = U{};
            k_hi_ = U{};
            high_ = F{};
            low_ = F{};
            zero_steps_ = 0;
        }
        state_ = State::idle;
        steps_ = 0;
    }

    OrderedSum* ordered_;
    std::int16_t* pending_;
    float floor_;
    State state_ = State::idle;
    int steps_ = 0;
    std::uint32_t units_ = 0;  // s / u at the start of the open block
    float unit_ = 0.0f;
    float half_ = 0.0f;            // u / 2
    std::uint32_t base_bits_ = 0;  // of 2^(e-1)
    F mean_;
    F base_{};  // 2^(e-1)
    U k_lo_{}, k_hi_{};
    F high_{}, low_{};          // the largest and smallest remainder of the open block
    int zero_steps_ = 0;        // steps of the open block that were 16 responses 0
    std::uint32_t zero_k_ = 0;  // k of the response 0
    bool zero_tie_ = false;     // whether the response 0 is a tie
    Counts counts_;
};

}  // namespace velmora
