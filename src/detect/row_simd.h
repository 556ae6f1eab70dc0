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

// The test "value < t" for a threshold t of 0..256, on 16 byte lanes at once: t = 0 holds for
// no value, t = 256 for every one.
struct Below {
    unsigned char limit;  // t - 1, or 0 when t = 0
    unsigned mask;        // 0xFFFF, or 0 when t = 0

    static Below of(int t) {
        return t <= 0 ? Below{0, 0u} : Below{static_cast<unsigned char>(t - 1), 0xFFFFu};
    }
    // Bit k set when lane k is below t.
    unsigned bits(__m128i v) const { return at_most(v, limit) & mask; }
};

// The three tests of the detectors, from their thresholds.
struct Cuts {
    Below low;     // extreme below: gray < impulse_low
    Below middle;  // not extreme above: gray < impulse_high + 1
    Below dark;    // dark: gray < dark_threshold
    Below bright;  // not bright: gray < bright_threshold
};

// Extreme gray values (below the low or above the high bound), the impulse-noise candidates and
// blockers.
inline unsigned extreme_bits(__m128i g, const Cuts& k) {
    return k.low.bits(g) | (~k.middle.bits(g) & 0xFFFFu);
}
// Dark gray values.
inline unsigned dark_bits(__m128i g, const Cuts& k) { return k.dark.bits(g); }
// Bright gray values.
inline unsigned bright_bits(__m128i g, const Cuts& k) { return ~k.bright.bits(g) & 0xFFFFu; }

// The lanes' minimum and maximum bytes over the 48 bytes of 16 pixels at 3 bytes per pixel. A
// pixel's gray value lies between its smallest and its largest byte, so when every byte is on
// one side of a threshold every pixel is.
struct ByteRange {
    __m128i low, high;
};
inline ByteRange byte_range_rgb(const unsigned char* p) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    return ByteRange{_mm_min_epu8(_mm_min_epu8(a, b), c), _mm_max_epu8(_mm_max_epu8(a, b), c)};
}

// Bright bits of 16 pixels at 3 bytes per pixel (48 bytes at p) without the gray values where
// the bytes decide alone: every byte at or above the threshold makes every pixel bright, every
// byte below it none.
inline unsigned bright_bits_rgb(const unsigned char* p, const Cuts& k) {
    const ByteRange r = byte_range_rgb(p);
    if (k.bright.bits(r.low) == 0) return 0xFFFFu;
    if (k.bright.bits(r.high) != 0xFFFFu) return bright_bits(gray16_rgb(p), k);
    return 0;
}

// Dark bits of 16 pixels at 3 bytes per pixel, likewise: every byte below the threshold makes
// every pixel dark, every byte at or above it none.
inline unsigned dark_bits_rgb(const unsigned char* p, const Cuts& k) {
    const ByteRange r = byte_range_rgb(p);
    if (k.dark.bits(r.high) == 0xFFFFu) return 0xFFFFu;
    if (k.dark.bits(r.low) != 0) return dark_bits(gray16_rgb(p), k);
    return 0;
}

// Extreme bits of 16 pixels at 3 bytes per pixel, likewise: every byte within the bounds makes
// no pixel extreme; every byte above the high bound, or every byte below the low one, makes
// every pixel extreme.
inline unsigned extreme_bits_rgb(const unsigned char* p, const Cuts& k) {
    const ByteRange r = byte_range_rgb(p);
    if (k.low.bits(r.low) == 0 && k.middle.bits(r.high) == 0xFFFFu) return 0;
    if (k.middle.bits(r.low) == 0 || k.low.bits(r.high) == 0xFFFFu) return 0xFFFFu;
    return extreme_bits(gray16_rgb(p), k);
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
