// The blocked sum of squared deviations on both instruction sets against adding the same
// addends one at a time, on streams made to reach each of its fallbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "detect/blocked_sum.h"
#include "detect/blur_terms.h"
#include "detect/simd_path.h"

namespace velmora {
namespace {

using Table = std::array<float, response_values>;

std::uint32_t bits_of(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// A stream of responses fed as the pass feeds it: rows of `row` responses, each between two frame
// zeros, in steps of 16 and a tail of single responses.
struct Stream {
    std::vector<std::int16_t> responses;
    long row = 4000;
};

// The definition: every addend in order, one float addition each.
float one_at_a_time(const Table& table, const Stream& s) {
    float sum = 0.0f;
    auto add = [&](int v) { sum += table[static_cast<std::size_t>(v + response_offset)]; };
    const long n = static_cast<long>(s.responses.size());
    for (long start = 0; start < n; start += s.row) {
        add(0);
        for (long j = start; j < std::min(n, start + s.row); ++j) add(s.responses[j]);
        add(0);
    }
    return sum;
}

struct Outcome {
    float sum;
    BlockCounts counts;
};

template <class Sum>
[[gnu::always_inline]] inline Outcome feed(const SquareTable& squares, const Stream& s) {
    SumStore store(squares.table);
    Sum sum(squares, store);
    const long n = static_cast<long>(s.responses.size());
    const std::int16_t* v = s.responses.data();
    for (long start = 0; start < n; start += s.row) {
        const long end = std::min(n, start + s.row);
        sum.push(OrderedSum::zero_index, 1);
        long j = start;
        for (; j + 16 <= end; j += 16) {
            if (j / 16 % 2 == 0) {  // both forms of a step, as the two passes use them
                __m128i lo, hi;
                std::memcpy(&lo, v + j, sizeof lo);
                std::memcpy(&hi, v + j + 8, sizeof hi);
                sum.push16(lo, hi);
            } else {
                Responses16 step;
                std::memcpy(&step, v + j, sizeof step);
                sum.push16(step);
            }
        }
        for (; j < end; ++j) sum.push(static_cast<unsigned>(v[j] + response_offset), 1);
        sum.push(OrderedSum::zero_index, 1);
    }
    const float total = sum.finish();
    return {total, sum.counts()};
}

Outcome feed_sse2(const SquareTable& squares, const Stream& s) {
    return feed<BlockedSum<4>>(squares, s);
}

#if VELMORA_AVX2_CODE
[[gnu::target("avx2")]] Outcome feed_avx2(const SquareTable& squares, const Stream& s) {
    return feed<BlockedSum<8>>(squares, s);
}
#else
Outcome feed_avx2(const SquareTable&, const Stream&) { return {}; }  // never called
#endif

// Both instruction sets against the definition; returns the SSE2 outcome.
Outcome expect_exact(const Table& table, float mean, const Stream& s, const std::string& what) {
    const SquareTable squares = square_table(table.data(), mean);
    const float expected = one_at_a_time(table, s);
    const Outcome sse2 = feed_sse2(squares, s);
    EXPECT_EQ(bits_of(sse2.sum), bits_of(expected)) << what << " (SSE2)";
    if (!cpu_has_avx2()) {
        ADD_FAILURE() << "this processor has no AVX2: the AVX2 path is untested";
        return sse2;
    }
    const Outcome avx2 = feed_avx2(squares, s);
    EXPECT_EQ(bits_of(avx2.sum), bits_of(expected)) << what << " (AVX2)";
    EXPECT_EQ(avx2.counts.at_once, sse2.counts.at_once) << what;
    EXPECT_EQ(avx2.counts.one_by_one, sse2.counts.one_by_one) << what;
    EXPECT_EQ(avx2.counts.with_ties, sse2.counts.with_ties) << what;
    return sse2;
}

// The binade [2^(e-1), 2^e) of a positive float, as e.
int binade(float s) {
    int e = 0;
    std::frexp(s, &e);
    return e;
}

// True when x is a tie on the float grid of sums in binade e.
bool ties_in(float x, int e) {
    const double units = static_cast<double>(x) / std::ldexp(1.0, e - 24);
    return units - std::floor(units) == 0.5;
}

// A mean and a response whose table entry is a tie in binade e with the given sign of its
// remainder (negative: the tie's even neighbour is the one above), near 2^19: an odd multiple
// m of 2^(e-25), m = 3 mod 4 for negative and 1 mod 4 for positive, that is the float square
// of some d = v - mean.
std::pair<float, int> tie_in(int e, bool negative) {
    const float step = std::ldexp(1.0f, e - 25);
    long m = std::lround(524288.0f / step) | 1;
    if ((m % 4 == 3) != negative) m += 2;
    for (;; m += 4) {
        const float x = static_cast<float>(m) * step;
        const float root = std::sqrt(x);
        for (float d : {std::nextafter(root, 0.0f), root, std::nextafter(root, 2000.0f)}) {
            if (d * d != x) continue;
            const float v = std::round(d);
            const float mean = v - d;
            if (v - mean == d && std::fabs(mean) <= 0.5f) return {mean, static_cast<int>(v)};
        }
    }
}

// A mean in [-1/2, 1/2] whose table has an entry near 2^19 that is a tie in binade e, the sign
// of its remainder alternating with e.
float mean_with_tie_in(int e) { return tie_in(e, e % 2 == 0).first; }

TEST(BlockedSum, TiesAtEveryBinade) {
    // Small responses with, in every block, one response whose square is a tie on the grid of
    // the binade the sum is in at that moment: those blocks have their ties resolved. Exact binary
    // means give exact squares, whose ties lie in a few binades only; for every other binade a
    // mean is made whose table holds a tie there.
    std::mt19937 rng(5);
    std::vector<float> means = {0.0f, 0.5f, -0.25f};
    for (int e = 21; e <= 35; ++e) means.push_back(mean_with_tie_in(e));
    std::set<int> binades_with_ties;
    int top = 1000;  // the highest binade every stream reaches
    for (float mean : means) {
        const Table table = squared_deviations(mean);
        const float floor = square_table(table.data(), mean).block_floor;
        Stream s;
        s.row = 1 << 20;
        float sum = 0.0f;
        long tie_blocks = 0;
        while (s.responses.size() < 1000000) {
            const int e = binade(std::max(sum, 1.0f));
            std::vector<int> tying;
            for (int v = -response_offset; v <= response_offset; ++v) {
                if (ties_in(table[static_cast<std::size_t>(v + response_offset)], e)) {
                    tying.push_back(v);
                }
            }
            if (!tying.empty() && sum >= floor) {
                binades_with_ties.insert(e);
                ++tie_blocks;
            }
            auto add = [&](int v) {
                s.responses.push_back(static_cast<std::int16_t>(v));
                sum += table[static_cast<std::size_t>(v + response_offset)];
            };
            for (int k = 0; k < 1024; ++k) {
                add(!tying.empty() && k == 517 ? tying[rng() % tying.size()]
                                               : static_cast<int>(rng() % 7) - 3);
            }
            // A few large responses, more as the sum grows: a few blocks in every binade.
            const int large = static_cast<int>(std::clamp(sum / 2097152.0f, 1.0f, 64.0f));
            for (int k = 0; k < large; ++k) add(static_cast<int>(rng() % 2041) - response_offset);
        }
        top = std::min(top, binade(sum));
        const Outcome out = expect_exact(table, mean, s, "mean " + std::to_string(mean));
        EXPECT_GE(static_cast<long>(out.counts.with_ties), tie_blocks / 2) << mean;
        EXPECT_GT(out.counts.at_once, 0u) << mean;
    }
    // Every binade from the block floor (2^20) up.
    EXPECT_GE(top, 34);
    for (int e = 21; e < top; ++e) EXPECT_EQ(binades_with_ties.count(e), 1u) << "binade " << e;
}

TEST(BlockedSum, TiesAtEveryBlockPositionOfLargeSums) {
    // Sums far above their addends and full of ties, against adding one by one. An opening of
    // the largest responses lifts the sum into binade e; then blocks each hold ties at the
    // positions p = b (mod 64) of block b (every position of a block over 64 blocks, at step
    // ends and starts, consecutive ties where 64 | p - 1 ...), blocks of ties only, blocks of
    // random responses with ties at random, blank steps, and pairs of blocks whose addends are
    // all below half a unit with or without ties at exactly half (then a larger block follows).
    // Between the ties, responses of odd and even k flip the parity of the running sum. Mean 0
    // makes the squares exact integers, ties of positive remainder in the binades of odd
    // e - 24 (v = 2^((e - 25) / 2) times an odd number); other means give one tie of either
    // sign.
    struct Case {
        float mean;
        int e;                    // the binade of the sum
        std::vector<int> ties;    // responses that are ties there
        std::vector<int> halves;  // responses whose square is exactly half a unit there
    };
    std::vector<Case> cases;
    for (int e : {25, 31, 35, 37}) {
        const int root = 1 << ((e - 25) / 2);  // root^2 = 2^(e - 25), half of u = 2^(e - 24)
        Case c{0.0f, e, {}, {root, -root}};
        for (int odd = 1; odd * root <= 1020; odd += 2) {
            c.ties.push_back(odd * root);
            c.ties.push_back(-odd * root);
        }
        cases.push_back(c);
    }
    for (int e : {36, 37}) {
        for (bool negative : {true, false}) {
            const auto [mean, v] = tie_in(e, negative);
            cases.push_back({mean, e, {v}, {}});
        }
    }
    std::mt19937 rng(27);
    for (Case& c : cases) {
        const Table table = squared_deviations(c.mean);
        const float unit = std::ldexp(1.0f, c.e - 24);
        // Responses sized so that 200 blocks stay inside the binade: fillers up to `wide`, and
        // for mean 0 the ties whose squares are at most four times the budget of an addend.
        const double budget = std::ldexp(1.0, c.e - 1) / (200.0 * 1024);
        const int wide = std::min(1020, static_cast<int>(std::sqrt(3.0 * budget)));
        if (c.ties.size() > 1) {
            std::vector<int> kept;
            for (int v : c.ties) {
                if (table[v + response_offset] <= 4.0 * budget) kept.push_back(v);
            }
            c.ties = kept;
        }
        for (int v : c.ties) ASSERT_TRUE(ties_in(table[v + response_offset], c.e)) << v;
        for (int v : c.halves) ASSERT_EQ(table[v + response_offset], unit / 2) << v;
        // The responses whose squares are below half a unit.
        int small = 0;
        while (small < 1020 && table[small + 1 + response_offset] < unit / 2 &&
               table[response_offset - small - 1] < unit / 2) {
            ++small;
        }
        Stream s;
        s.row = 1 << 22;
        float sum = table[response_offset];  // the frame zero before the row
        auto add = [&](int v) {
            s.responses.push_back(static_cast<std::int16_t>(v));
            sum += table[static_cast<std::size_t>(v + response_offset)];
        };
        while (binade(sum) < c.e) add(rng() % 2 ? 1020 : -1020);
        while ((s.responses.size() + 1) % 1024 != 0) add(0);  // blocks start after a whole one
        add(0);
        const float top = std::ldexp(1.0f, c.e) * 0.9f;
        auto filler = [&] {
            const unsigned kind = rng() % 8;
            if (kind == 0) return 0;
            if (kind < 4) return static_cast<int>(rng() % (2 * wide + 1)) - wide;
            return static_cast<int>(rng() % (2 * small + 1)) - small;
        };
        auto tie = [&] { return c.ties[rng() % c.ties.size()]; };
        long block = 0;
        for (; sum < top && block < 160; ++block) {
            const long kind = block < 64 ? 0 : block % 6 == 5 ? 4 : block % 6;
            for (int p = 0; p < 1024; ++p) {
                if (kind == 0) {
                    add(p % 64 == block || p % 64 == block + 1 ? tie() : filler());
                } else if (kind == 1) {
                    add(tie());
                } else if (kind == 2) {
                    add(rng() % 5 == 0 ? tie() : filler());
                } else if (kind == 3) {
                    add(p / 16 % 3 == 0 ? 0 : (rng() % 9 == 0 ? tie() : filler()));
                } else if (kind == 4) {
                    // Two blocks all below half a unit, the second of every other pair with ties
                    // at exactly half (the first leaves the sum's parity as it found it).
                    const int v = static_cast<int>(rng() % (2 * small + 1)) - small;
                    const bool halves = !c.halves.empty() && block % 6 == 5 && block / 6 % 2 == 0;
                    add(halves && rng() % 50 == 0 ? c.halves[rng() % 2] : v);
                } else {
                    add(filler());
                }
            }
        }
        ASSERT_EQ(binade(sum), c.e) << "mean " << c.mean;
        ASSERT_GE(block, 64);
        const std::string what =
            "mean " + std::to_string(c.mean) + " binade " + std::to_string(c.e);
        const Outcome out = expect_exact(table, c.mean, s, what);
        EXPECT_GE(out.counts.with_ties, 64u) << what;
        EXPECT_LT(out.counts.one_by_one, 20u) << what;
        if (HasFailure()) return;
    }
}

TEST(BlockedSum, CrossingsFirstBlocksAndRandomStreams) {
    // 400 streams of 1 to 300,000 responses of mixed kinds, fed in rows of random length: blank
    // paper (long runs), small noise, text strokes (large responses), uniform over every
    // response, and mixtures; means exact and rounded. Sums cross binades inside blocks, and
    // some streams start with a block far larger than the sum before it.
    std::mt19937 rng(400);
    std::uint64_t at_once = 0, one_by_one = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const float mean = trial % 5 == 0 ? 0.0f
                                          : std::ldexp(static_cast<float>(rng() % 2041) - 1020.0f,
                                                       -static_cast<int>(rng() % 24));
        const Table table = squared_deviations(mean);
        Stream s;
        s.row = 1 + static_cast<long>(rng() % 5000);
        const long n = 1 + static_cast<long>(rng() % 300000);
        const int kind = trial % 5;
        // Some streams open with moderate responses until the sum is just past the block floor
        // (2^20 or 2^21), then two blocks' worth of the largest responses: the first large block
        // is far above the sum it starts from.
        const long opening = trial % 7 == 0 ? 2400 + static_cast<long>(rng() % 2000) : 0;
        while (static_cast<long>(s.responses.size()) < n) {
            int v = 0;
            const long at = static_cast<long>(s.responses.size());
            if (at < opening) {
                v = rng() % 2 ? 30 : -30;
            } else if (at < opening + 2048 && opening > 0) {
                v = rng() % 2 ? 1020 : -1020;
            } else if (kind == 0) {
                v = rng() % 50 == 0 ? static_cast<int>(rng() % 9) - 4 : 0;
            } else if (kind == 1) {
                v = static_cast<int>(rng() % 21) - 10;
            } else if (kind == 2) {
                v = rng() % 8 == 0 ? static_cast<int>(rng() % 2041) - 1020 : 0;
            } else if (kind == 3) {
                v = static_cast<int>(rng() % 2041) - 1020;
            } else {
                const int run = 1 + static_cast<int>(rng() % 64);
                v = static_cast<int>(rng() % 201) - 100;
                for (int k = 1; k < run; ++k) s.responses.push_back(static_cast<std::int16_t>(v));
            }
            s.responses.push_back(static_cast<std::int16_t>(v));
        }
        const Outcome out = expect_exact(table, mean, s, "trial " + std::to_string(trial));
        at_once += out.counts.at_once;
        one_by_one += out.counts.one_by_one;
        if (HasFailure()) return;
    }
    // Both ways of adding a block were taken, the exact shortcut far more often (about one
    // fallback per binade crossing).
    EXPECT_GT(one_by_one, 100u);
    EXPECT_GT(at_once, 10 * one_by_one);
}

TEST(BlockedSum, HugeStreamWhoseFloatSumIsNotTheExactSum) {
    // 12 million addends, as many as a 4000 x 3000 page: the float sum drifts far from the
    // exact sum, and the blocks must follow the float rounding, not the exact value.
    const float mean = -0.0123f;
    const Table table = squared_deviations(mean);
    Stream s;
    std::mt19937 rng(12);
    s.responses.resize(12000000);
    double exact = 0.0;
    for (std::int16_t& v : s.responses) {
        v = static_cast<std::int16_t>(rng() % 4 == 0 ? static_cast<int>(rng() % 41) - 20 : 1);
        exact += table[static_cast<std::size_t>(v + response_offset)];
    }
    exact += 2.0 * static_cast<double>(table[response_offset]) * 3000;
    const Outcome out = expect_exact(table, mean, s, "12 M");
    EXPECT_GT(std::fabs(static_cast<double>(out.sum) - exact), 1.0e-4 * exact);
    EXPECT_GT(out.counts.at_once, 10000u);
}

TEST(BlockedSum, TablesAndFloatingPointStatesThatForbidBlocks) {
    const float mean = 0.3f;
    Table table = squared_deviations(mean);
    EXPECT_EQ(square_table(table.data(), mean).block_floor, 1048576.0f);  // 2^20 > 1020.3^2
    Stream s;
    std::mt19937 rng(9);
    for (int k = 0; k < 200000; ++k) {
        s.responses.push_back(static_cast<std::int16_t>(static_cast<int>(rng() % 601) - 300));
    }
    EXPECT_GT(expect_exact(table, mean, s, "plain").counts.at_once, 0u);

    // An entry the lanes would not reproduce (a pow that is not exact for squares).
    table[1020 + 7] = std::nextafter(table[1020 + 7], 1.0e9f);
    EXPECT_TRUE(std::isinf(square_table(table.data(), mean).block_floor));
    const Outcome off = expect_exact(table, mean, s, "altered entry");
    EXPECT_EQ(off.counts.at_once, 0u);
    table = squared_deviations(mean);

    // A host that rounds toward zero, or flushes subnormals, keeps the one-by-one sum.
    const unsigned saved = _mm_getcsr();
    for (unsigned extra : {0x6000u /* toward zero */, 0x8000u /* flush */, 0x0040u /* DAZ */}) {
        _mm_setcsr(saved | extra);
        // valgrind keeps only the rounding bits of the control register: where the flush bits
        // do not stick, the arithmetic does not flush either and blocks stay allowed.
        const bool held = (_mm_getcsr() & extra) == extra;
        const SquareTable squares = square_table(table.data(), mean);
        _mm_setcsr(saved);
        if (!held) continue;
        EXPECT_TRUE(std::isinf(squares.block_floor)) << extra;
    }
}

}  // namespace
}  // namespace velmora
