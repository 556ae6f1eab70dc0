// Where the ties of an exact integer sum land: the parity walk behind the blocked float sums.
//
// Let a float sum S (in units u of its binade) take addends that round to k_i units, and let
// some of them be ties, halfway between two multiples of u. Rounding to nearest, ties to even,
// makes a tie's result even: the tie adds its k_i or its odd neighbour, as the running S + k_i is
// even or odd. So whether a tie at t is corrected depends only on the parity of the k since the
// tie before it t' (after which S was even), or since the start, with S's own parity: with the
// prefix parities P_i = S_0 + k_0 + ... + k_i (mod 2), the tie at t is corrected when
// P_t != P_t' (P at the first tie compared with 0). The walk takes the low bits of the k and the
// tie flags 64 (or fewer) at a time, carrying P and P at the last tie from word to word.
#pragma once

#include <cstdint>

namespace velmora {

class TieWalk {
  public:
    // parity: S_0 mod 2 before the first addend.
    explicit TieWalk(std::uint32_t parity) : parity_(parity & 1u) {}

    // odd: bit i is the low bit of k of addend i of the word; ties: bit i set when addend i is
    //   a tie; n (1..64) addends, bits n and above 0 in both.
    // ensures: the ties of the word at which the running sum is odd (those corrected).
    std::uint64_t odd_ties(std::uint64_t odd, std::uint64_t ties, int n) {
        if (ties == 0) {
            parity_ ^= static_cast<std::uint32_t>(bit_count(odd)) & 1u;
            return 0;
        }
        std::uint64_t p = odd;  // prefix parities, each including its own addend
        for (int shift = 1; shift < 64; shift *= 2) p ^= p << shift;
        if (parity_ != 0) p = ~p;
        // P at the last tie at or before each addend: the values at the ties, filled forward.
        std::uint64_t at_tie = p & ties, known = ties;
        for (int shift = 1; shift < 64; shift *= 2) {
            at_tie |= (at_tie << shift) & ~known;
            known |= known << shift;
        }
        if (last_ != 0) at_tie |= ~known;
        const std::uint64_t before = at_tie << 1 | last_;  // P at the last tie before each
        parity_ = static_cast<std::uint32_t>(p >> (n - 1)) & 1u;
        last_ = (at_tie >> (n - 1)) & 1u;
        return ties & (p ^ before);
    }

    // Set bits of a word, without the popcnt instruction that SSE2 machines may lack.
    static int bit_count(std::uint64_t v) {
        v = v - ((v >> 1) & 0x5555555555555555u);
        v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
        v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
        return static_cast<int>((v * 0x0101010101010101u) >> 56);
    }

  private:
    std::uint32_t parity_;
    std::uint64_t last_ = 0;  // P at the last tie so far (0 before the first)
};

}  // namespace velmora
