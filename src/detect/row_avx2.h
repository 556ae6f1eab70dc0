// AVX2 helpers for the fused pass with blur: the gray values of 16 and 32 RGB pixels by byte
// shuffles, the threshold bits of 32 gray values, and the Laplacian of 16 pixels in one
// register. Callable from AVX2 functions only.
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

// Sums r + g + b of the 16 pixels at q (3 bytes each, 48 bytes read), in 16-bit lanes: lane 0
// pixels 0..7, lane 1 pixels 8..15. Each 128-bit lane takes its 8 pixels (24 bytes) from two
// overlapping 16-byte loads, bytes 0..7 from the first and 8..23 from the second; the red and
// green byte of each pixel become one 16-bit lane, summed by vpmaddubsw, the blue byte another.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i rgb_sums16_avx2(const unsigned char* q) {
    const __m256i red_green_first =
        _mm256_setr_epi8(0, 1, 3, 4, 6, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 3, 4, 6, 7,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i red_green_second =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, 1, 2, 4, 5, 7, 8, 10, 11, 13, 14, -1, -1, -1, -1,
                         -1, -1, 1, 2, 4, 5, 7, 8, 10, 11, 13, 14);
    const __m256i blue_first =
        _mm256_setr_epi8(2, -1, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, -1, 5, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i blue_second =
        _mm256_setr_epi8(-1, -1, -1, -1, 0, -1, 3, -1, 6, -1, 9, -1, 12, -1, 15, -1, -1, -1, -1, -1,
                         0, -1, 3, -1, 6, -1, 9, -1, 12, -1, 15, -1);
    const __m256i first = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(q + 24),
                                              reinterpret_cast<const __m128i*>(q));
    const __m256i second = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(q + 32),
                                               reinterpret_cast<const __m128i*>(q + 8));
    const __m256i red_green = _mm256_or_si256(_mm256_shuffle_epi8(first, red_green_first),
                                              _mm256_shuffle_epi8(second, red_green_second));
    const __m256i blue = _mm256_or_si256(_mm256_shuffle_epi8(first, blue_first),
                                         _mm256_shuffle_epi8(second, blue_second));
    return _mm256_add_epi16(_mm256_maddubs_epi16(red_green, _mm256_set1_epi8(1)), blue);
}

// Gray values of the 32 pixels at p, 3 bytes per pixel, as two gray16_rgb calls give them;
// reads exactly 96 bytes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i gray32_rgb_avx2(const unsigned char* p) {
    const __m256i divisor = _mm256_set1_epi16(21846);  // truncated division by 3, as div3_epu16
    const __m256i low = _mm256_mulhi_epu16(rgb_sums16_avx2(p), divisor);
    const __m256i high = _mm256_mulhi_epu16(rgb_sums16_avx2(p + 48), divisor);
    // The pack gives pixels 0..7, 16..23 | 8..15, 24..31; the permutation restores the order.
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8);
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
