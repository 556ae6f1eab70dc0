// SSE2 helpers for the fused detection pass: gray conversion, threshold bits and the Laplacian,
// sixteen pixels at a time.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace velmora::rows {

// Gray value of one pixel: the byte itself at 1 byte per pixel, else the truncated mean of the
// first three bytes.
inline unsigned char gray_at(const unsigned char* p, std::int32_t bytes_per_pixel) {
    if (bytes_per_pixel < 2) return p[0];
    return static_cast<unsigned char>((p[0] + p[1] + p[2]) / 3u);
}

// Truncated division by 3 of sums up to 765 in 16-bit lanes: (s * 21846) >> 16 is off from
// s / 3 by less than s * 1.1e-5 < 1/3, too little to cross an integer.
inline __m128i div3_epu16(__m128i s) { return _mm_mulhi_epu16(s, _mm_set1_epi16(21846)); }

// One round of the byte permutation network that turns 48 interleaved bytes (16 pixels of 3)
// into three planes; four rounds give bytes 0, 3, 6, ... in a, 1, 4, 7, ... in b and 2, 5,
// 8, ... in c.
inline void deinterleave_round(__m128i& a, __m128i& b, __m128i& c) {
    const __m128i x = _mm_unpacklo_epi8(a, _mm_unpackhi_epi64(b, b));
    const __m128i y = _mm_unpacklo_epi8(_mm_unpackhi_epi64(a, a), c);
    const __m128i z = _mm_unpacklo_epi8(b, _mm_unpackhi_epi64(c, c));
    a = x;
    b = y;
    c = z;
}

// Gray values of the 16 pixels at p, 3 bytes per pixel; reads exactly 48 bytes.
inline __m128i gray16_rgb(const unsigned char* p) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    deinterleave_round(a, b, c);
    deinterleave_round(a, b, c);
    deinterleave_round(a, b, c);
    deinterleave_round(a, b, c);
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo =
        _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)),
                      _mm_unpacklo_epi8(c, zero));
    const __m128i hi =
        _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)),
                      _mm_unpackhi_epi8(c, zero));
    return _mm_packus_epi16(div3_epu16(lo), div3_epu16(hi));
}

// Gray values of the 16 pixels at p, 4 bytes per pixel (the fourth ignored); reads 64 bytes.
inline __m128i gray16_rgbx(const unsigned char* p) {
    const __m128i low_bytes = _mm_set1_epi32(0x00FF00FF);  // red and blue of each pixel
    const __m128i green = _mm_set1_epi32(0x000000FF);
    const __m128i ones = _mm_set1_epi16(1);
    __m128i sums[4];
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const __m128i rb = _mm_and_si128(v, low_bytes);
        const __m128i g = _mm_and_si128(_mm_srli_epi32(v, 8), green);
        sums[k] = _mm_madd_epi16(_mm_add_epi16(rb, g), ones);  // red + green + blue per pixel
    }
    const __m128i lo = _mm_packs_epi32(sums[0], sums[1]);
    const __m128i hi = _mm_packs_epi32(sums[2], sums[3]);
    return _mm_packus_epi16(div3_epu16(lo), div3_epu16(hi));
}

// Pixel layouts the pass is specialised for: 1 and 3 and 4 bytes per pixel, and any other.
enum class Stride { gray, rgb, rgbx, other };

inline Stride stride_kind(std::int32_t bytes_per_pixel) {
    switch (bytes_per_pixel) {
        case 1:
            return Stride::gray;
        case 3:
            return Stride::rgb;
        case 4:
            return Stride::rgbx;
        default:
            return Stride::other;
    }
}

// Gray values of the 16 pixels starting at src; reads only those pixels' bytes.
template <Stride kind>
inline __m128i gray16(const unsigned char* src, std::int32_t bytes_per_pixel) {
    if constexpr (kind == Stride::gray) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    } else if constexpr (kind == Stride::rgb) {
        return gray16_rgb(src);
    } else if constexpr (kind == Stride::rgbx) {
        return gray16_rgbx(src);
    } else {
        alignas(16) unsigned char g[16];
        for (int k = 0; k < 16; ++k) g[k] = gray_at(src + k * bytes_per_pixel, bytes_per_pixel);
        return _mm_load_si128(reinterpret_cast<const __m128i*>(g));
    }
}

// Bit k set when lane k is at most `limit` (unsigned).
inline unsigned at_most(__m128i g, unsigned char limit) {
    const __m128i over = _mm_subs_epu8(g, _mm_set1_epi8(static_cast<char>(limit)));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(over, _mm_setzero_si128())));
}

// Extreme gray values (below 30 or above 225), the impulse-noise candidates and blockers.
inline unsigned extreme_bits(__m128i g) { return at_most(g, 29) | (~at_most(g, 225) & 0xFFFFu); }
// Dark gray values (below 50).
inline unsigned dark_bits(__m128i g) { return at_most(g, 49); }
// Bright gray values (251 and more).
inline unsigned bright_bits(__m128i g) { return ~at_most(g, 250) & 0xFFFFu; }

// Bright bits of 16 pixels at 3 bytes per pixel (48 bytes at p) without the gray values where
// the bytes decide alone: every byte 251 or more makes every pixel bright (sum >= 753), every
// byte below 243 makes none bright (sum < 729).
inline unsigned bright_bits_rgb(const unsigned char* p) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    if (at_most(_mm_min_epu8(_mm_min_epu8(a, b), c), 250) == 0) return 0xFFFFu;
    if (~at_most(_mm_max_epu8(_mm_max_epu8(a, b), c), 242) & 0xFFFFu)
        return bright_bits(gray16_rgb(p));
    return 0;
}

// Dark bits of 16 pixels at 3 bytes per pixel, likewise: every byte 49 or less makes every pixel
// dark (sum <= 147), every byte 150 or more makes none dark (sum >= 450).
inline unsigned dark_bits_rgb(const unsigned char* p) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    if (at_most(_mm_max_epu8(_mm_max_epu8(a, b), c), 49) == 0xFFFFu) return 0xFFFFu;
    if (at_most(_mm_min_epu8(_mm_min_epu8(a, b), c), 149) != 0) return dark_bits(gray16_rgb(p));
    return 0;
}

// Extreme bits of 16 pixels at 3 bytes per pixel, likewise: every byte from 30 to 225 makes no
// pixel extreme (sum 90..675), every byte 226 or more, or every byte 29 or less, makes every
// pixel extreme (sum >= 678, or <= 87).
inline unsigned extreme_bits_rgb(const unsigned char* p) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i low = _mm_min_epu8(_mm_min_epu8(a, b), c);
    const __m128i high = _mm_max_epu8(_mm_max_epu8(a, b), c);
    const unsigned low_small = at_most(low, 29), high_small = at_most(high, 225);
    if (low_small == 0 && high_small == 0xFFFFu) return 0;
    if (at_most(low, 225) == 0 || at_most(high, 29) == 0xFFFFu) return 0xFFFFu;
    return extreme_bits(gray16_rgb(p));
}

// Laplacian responses of the 16 gray pixels mid[0..15] (mid[-1] and mid[16] readable), with up
// and down the rows above and below: up + down + left + right - 4 * centre, in 16-bit lanes.
inline void laplacian16(const unsigned char* up, const unsigned char* mid,
                        const unsigned char* down, __m128i& lo, __m128i& hi) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(up));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(down));
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mid - 1));
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mid + 1));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mid));
    const __m128i c4lo = _mm_slli_epi16(_mm_unpacklo_epi8(c, zero), 2);
    const __m128i c4hi = _mm_slli_epi16(_mm_unpackhi_epi8(c, zero), 2);
    const __m128i vlo = _mm_add_epi16(_mm_unpacklo_epi8(u, zero), _mm_unpacklo_epi8(d, zero));
    const __m128i vhi = _mm_add_epi16(_mm_unpackhi_epi8(u, zero), _mm_unpackhi_epi8(d, zero));
    const __m128i hlo = _mm_add_epi16(_mm_unpacklo_epi8(l, zero), _mm_unpacklo_epi8(r, zero));
    const __m128i hhi = _mm_add_epi16(_mm_unpackhi_epi8(l, zero), _mm_unpackhi_epi8(r, zero));
    lo = _mm_sub_epi16(_mm_add_epi16(vlo, hlo), c4lo);
    hi = _mm_sub_epi16(_mm_add_epi16(vhi, hhi), c4hi);
}

// The response of one pixel, scalar.
inline int laplacian_at(const unsigned char* up, const unsigned char* mid,
                        const unsigned char* down) {
    return up[0] + down[0] + mid[-1] + mid[1] - 4 * mid[0];
}

}  // namespace velmora::rows
