// Blocks of responses added to a float sum beyond 2^24 on the integer grid of its binade.
#include "detect/response_block.h"

#include <emmintrin.h>

#include <cstring>

#include "detect/tie_parity.h"

namespace velmora {

// Splits sum into sign, exponent and 24-bit significand a, adds the whole block to a in integers,
// then rebuilds the float. Both refusals come before sum is written, so after false the caller can
// still add the responses one by one.
bool add_response_block(float& sum, const std::int16_t* v, int count, std::int64_t magnitude) {
    std::uint32_t bits;
    std::memcpy(&bits, &sum, sizeof bits);
    const std::uint32_t field = (bits >> 23) & 0xFFu;
    // |sum| = a * 2^m with a in [2^23, 2^24): field 150 + m for 2^24 <= |sum| < 2^34.
    if (field < 151u || field > 160u) return false;
    const int m = static_cast<int>(field) - 150;
    const std::int64_t a = (bits & 0x7FFFFFu) | 0x800000u;
    // The + 1 makes up for the bits the shift drops. With m = 2, magnitude 1000 and count 64,
    // reach is 250 + 1 + 128 = 379, so a must lie in 2^23 + 380 .. 2^24 - 380.
    const std::int64_t reach = (magnitude >> m) + 1 + 2 * std::int64_t{count};
    if (a - reach < (std::int64_t{1} << 23) + 1 || a + reach > (std::int64_t{1} << 24) - 1) {
        return false;
    }
    const __m128i sign = _mm_set1_epi16(static_cast<short>(bits >> 31 ? -1 : 0));
    const __m128i half = _mm_set1_epi16(static_cast<short>(1 << (m - 1)));
    const __m128i below = _mm_set1_epi16(static_cast<short>((1 << m) - 1));
    const __m128i shift = _mm_cvtsi32_si128(m);
    const __m128i ones = _mm_set1_epi16(1), zero = _mm_setzero_si128();
    __m128i ks = zero;  // the k, in 32-bit lanes (at most 2^16 * 511 each)
    // One walk serves the whole block, since the parity left by one word decides the ties of the
    // next.
    TieWalk walk(static_cast<std::uint32_t>(a));
    std::int64_t corrected = 0;
    for (int word = 0; word < count; word += 64) {
        const int n = count - word < 64 ? count - word : 64;
        std::uint64_t odd = 0, ties = 0;
        for (int j = 0; j < n; j += 16) {
            __m128i lo, hi;
            std::memcpy(&lo, v + word + j, sizeof lo);
            std::memcpy(&hi, v + word + j + 8, sizeof hi);
            // y + u/2 with y = sigma * x, and k = floor((y + u/2) / u).
            lo = _mm_add_epi16(_mm_sub_epi16(_mm_xor_si128(lo, sign), sign), half);
            hi = _mm_add_epi16(_mm_sub_epi16(_mm_xor_si128(hi, sign), sign), half);
            // The arithmetic shift floors negative values too: for m = 2, y = -3 gives (-3 + 2) >>
            // 2 = -1, one unit down.
            const __m128i k_lo = _mm_sra_epi16(lo, shift), k_hi = _mm_sra_epi16(hi, shift);
            ks = _mm_add_epi32(ks, _mm_madd_epi16(_mm_add_epi16(k_lo, k_hi), ones));
            // Bit 0 of each k moves to the sign bit, which the saturating pack keeps and movemask
            // collects in column order.
            const auto low_bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(
                _mm_slli_epi16(k_lo, 15), _mm_slli_epi16(k_hi, 15))));
            const auto tie_bits = static_cast<std::uint32_t>(_mm_movemask_epi8(
                _mm_packs_epi16(_mm_cmpeq_epi16(_mm_and_si128(lo, below), zero),
                                _mm_cmpeq_epi16(_mm_and_si128(hi, below), zero))));
            odd |= std::uint64_t{low_bits} << j;
            ties |= std::uint64_t{tie_bits} << j;
        }
        // Each corrected tie takes back the one unit by which its k overshot the even neighbour.
        corrected += TieWalk::bit_count(walk.odd_ties(odd, ties, n));
    }
    alignas(16) std::int32_t k[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(k), ks);
    const std::int64_t units = a + k[0] + k[1] + k[2] + k[3] - corrected;
    // Exact: units stays below 2^24 by the reach test, and the factor is a power of two.
    const float result = static_cast<float>(units) * static_cast<float>(std::int64_t{1} << m);
    sum = bits >> 31 ? -result : result;
    return true;
}

}  // namespace velmora
