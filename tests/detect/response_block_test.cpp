// Blocks of responses added at once beyond 2^24 against adding them one by one, and the parity
// walk of ties against a plain simulation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "detect/response_block.h"
#include "detect/tie_parity.h"

namespace velmora {
namespace {

std::uint32_t bits_of(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

TEST(TieWalk, MatchesRunningTheSumOneAddendAtATime) {
    // Random words of low bits and ties, of every length, carried over many words: a running
    // integer whose ties round to even is corrected exactly where the walk says.
    std::mt19937_64 rng(2741);
    for (int trial = 0; trial < 300; ++trial) {
        const std::uint32_t start = static_cast<std::uint32_t>(rng());
        TieWalk walk(start);
        std::uint32_t parity = start & 1u;
        const int density = static_cast<int>(rng() % 5);  // ties: none, rare, ..., every addend
        for (int word = 0; word < 20; ++word) {
            const int n = rng() % 3 == 0 ? static_cast<int>(rng() % 64) + 1 : 64;
            std::uint64_t odd = 0, ties = 0, expected = 0;
            for (int i = 0; i < n; ++i) {
                const bool tie = density == 4 || (density > 0 && rng() % (8 >> density) == 0);
                const std::uint32_t low = static_cast<std::uint32_t>(rng() & 1u);
                odd |= std::uint64_t{low} << i;
                if (tie) {
                    ties |= std::uint64_t{1} << i;
                    if ((parity ^ low) != 0) expected |= std::uint64_t{1} << i;
                    parity = 0;  // a tie leaves the sum even
                } else {
                    parity ^= low;
                }
            }
            ASSERT_EQ(walk.odd_ties(odd, ties, n), expected) << "trial " << trial << " word " << word;
        }
    }
}

// The definition: every response in order, one float addition each.
float one_by_one(float sum, const std::vector<std::int16_t>& v) {
    for (std::int16_t x : v) sum += static_cast<float>(x);
    return sum;
}

std::int64_t magnitude_of(const std::vector<std::int16_t>& v) {
    std::int64_t m = 0;
    for (std::int16_t x : v) m += std::abs(static_cast<int>(x));
    return m;
}

TEST(ResponseBlock, EqualsAddingOneByOneInEveryBinadeItTakes) {
    // Sums of both signs in the binades from 2^24 (u = 2, every odd response a tie) to 2^34
    // (u = 1024), near their ends and inside; blocks of ties only, of responses of every size,
    // of small ones, of one sign, blank ones, and of 16 to 1024 responses.
    std::mt19937 rng(24);
    int taken = 0, refused = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        const int m = 1 + static_cast<int>(rng() % 11);  // u = 2^m, m = 11 is refused
        const double u = std::ldexp(1.0, m);
        const unsigned place = rng() % 4;
        const std::uint32_t a = place == 0   ? 0x800000u + rng() % 4096
                                : place == 1 ? 0xFFFFFFu - rng() % 4096
                                             : 0x800000u + rng() % 0x800000u;
        float sum = static_cast<float>(a * u);
        if (rng() % 2) sum = -sum;
        const int count = 16 * (1 + static_cast<int>(rng() % 64));
        const unsigned kind = rng() % 6;
        std::vector<std::int16_t> v(static_cast<std::size_t>(count));
        const int unit = 1 << m;
        for (std::int16_t& x : v) {
            int r = 0;
            switch (kind) {
                case 0:  // ties only: odd multiples of u / 2 within the range
                    r = (unit / 2) * (2 * static_cast<int>(rng() % (2040 / unit + 1)) + 1) *
                        (rng() % 2 ? 1 : -1);
                    break;
                case 1: r = static_cast<int>(rng() % 2041) - 1020; break;
                case 2: r = static_cast<int>(rng() % 9) - 4; break;
                case 3: r = static_cast<int>(rng() % 1021); break;
                case 4: r = rng() % 50 == 0 ? static_cast<int>(rng() % 2041) - 1020 : 0; break;
                default: r = rng() % 3 == 0 ? unit / 2 * (rng() % 2 ? 1 : -1)
                                            : static_cast<int>(rng() % 2041) - 1020;
            }
            if (r > 1020) r -= unit;
            if (r < -1020) r += unit;
            x = static_cast<std::int16_t>(r);
        }
        const float expected = one_by_one(sum, v);
        float got = sum;
        const bool at_once = add_response_block(got, v.data(), count, magnitude_of(v));
        const std::string what = "trial " + std::to_string(trial) + " u " + std::to_string(unit) +
                                 " kind " + std::to_string(kind);
        if (at_once) {
            ++taken;
            ASSERT_EQ(bits_of(got), bits_of(expected)) << what;
        } else {
            ++refused;
            ASSERT_EQ(bits_of(got), bits_of(sum)) << what << ": unchanged when refused";
        }
        if (m == 11) {
            EXPECT_FALSE(at_once) << what;
        }
    }
    EXPECT_GT(taken, 2000);
    EXPECT_GT(refused, 100);  // sums near the binade's ends, and u = 2048
}

TEST(ResponseBlock, RefusesSumsWithinTwoToTheTwentyFourAndBlocksThatMayLeaveTheBinade) {
    const std::vector<std::int16_t> ones(1024, 1), down(1024, -1020);
    float sum = 16777215.0f;  // below 2^24: integers add exactly, not this path
    EXPECT_FALSE(add_response_block(sum, ones.data(), 1024, 1024));
    sum = 33554430.0f;  // 2^25 - 2: a block of ones would reach the next binade
    EXPECT_FALSE(add_response_block(sum, ones.data(), 1024, 1024));
    sum = 16777216.0f;  // 2^24: a block going down would leave it for the finer grid below
    EXPECT_FALSE(add_response_block(sum, down.data(), 1024, 1024 * 1020));
    sum = -16777216.0f * 1.5f;  // inside the binade, either sign
    EXPECT_TRUE(add_response_block(sum, down.data(), 1024, 1024 * 1020));
    EXPECT_EQ(bits_of(sum), bits_of(one_by_one(-16777216.0f * 1.5f, down)));
}

}  // namespace
}  // namespace velmora
