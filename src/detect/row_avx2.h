// AVX2 helpers for the fused pass with blur: the gray values of 16 RGB pixels by byte shuffles,
// and the Laplacian of 16 pixels in one register. Callable from AVX2 functions only.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "detect/row_simd.h"

namespace velmora::rows {

// Gray values of the 16 pixels at p, 3 bytes per pixel, as gray16_rgb gives them; reads
// exactly 48 bytes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m128i gray16_rgb_avx2(const unsigned char* p) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    // Channel k of pixel n is byte 3 n + k: from a for 3 n + k < 16, from b below 32, else c
    // (-1 selects a zero).
    const __m128i red = _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(a, _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1,
                                                       -1, -1, -1, -1)),
                     _mm_shuffle_epi8(b, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1,
                                                       -1, -1, -1, -1))),
        _mm_shuffle_epi8(
            c, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13)));
    const __m128i green = _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(a, _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1,
                                                       -1, -1, -1, -1)),
                     _mm_shuffle_epi8(b, _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1,
                                                       -1, -1, -1, -1))),
        _mm_shuffle_epi8(
            c, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14)));
    const __m128i blue = _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(a, _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1,
                                                       -1, -1, -1, -1)),
                     _mm_shuffle_epi8(b, _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1,
                                                       -1, -1, -1, -1))),
        _mm_shuffle_epi8(
            c, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15)));
    const __m256i sum =
        _mm256_add_epi16(_mm256_add_epi16(_mm256_cvtepu8_epi16(red), _mm256_cvtepu8_epi16(green)),
                         _mm256_cvtepu8_epi16(blue));
    // Truncated division by 3 of sums up to 765, as div3_epu16.
    const __m256i third = _mm256_mulhi_epu16(sum, _mm256_set1_epi16(21846));
    return _mm_packus_epi16(_mm256_castsi256_si128(third), _mm256_extracti128_si256(third, 1));
}

// The 16 bytes at q widened to 16-bit lanes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i widen16(const unsigned char* q) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)));
}

// Laplacian responses of the 16 gray pixels mid[0..15], as laplacian16 gives them, lanes 0..15.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i laplacian16_avx2(
    const unsigned char* up, const unsigned char* mid, const unsigned char* down) {
    const __m256i vertical = _mm256_add_epi16(widen16(up), widen16(down));
    const __m256i horizontal = _mm256_add_epi16(widen16(mid - 1), widen16(mid + 1));
    return _mm256_sub_epi16(_mm256_add_epi16(vertical, horizontal),
                            _mm256_slli_epi16(widen16(mid), 2));
}

// Bit k set when byte lane k of g is below b's threshold, for 32 lanes.
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint32_t below32(__m256i g, Below b) {
    const __m256i over = _mm256_subs_epu8(g, _mm256_set1_epi8(static_cast<char>(b.limit)));
    const auto bits = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(over, _mm256_setzero_si256())));
    return b.mask != 0 ? bits : 0u;
}

// The threshold bits of 32 gray values, as extreme_bits, dark_bits and bright_bits give them for
// each half (bits 0..15 for bytes 0..15).
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint32_t extreme_bits32(__m256i g,
                                                                                const Cuts& k) {
    return below32(g, k.low) | ~below32(g, k.middle);
}
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint32_t dark_bits32(__m256i g,
                                                                             const Cuts& k) {
    return below32(g, k.dark);
}
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint32_t bright_bits32(__m256i g,
                                                                               const Cuts& k) {
    return ~below32(g, k.bright);
}

}  // namespace velmora::rows
