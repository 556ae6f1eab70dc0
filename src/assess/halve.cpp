// The page at half its size: each pixel the rounded mean of a 2 x 2 block.
#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "assess/text_ops.h"

namespace velmora {
namespace assess {

GrayImage halve(const GrayImage& gray) {
    GrayImage half;
    const long rows = gray.nr(), cols = gray.nc();
    if (rows <= 0 || cols <= 0) return half;
    const long out_rows = (rows + 1) / 2, out_cols = (cols + 1) / 2;
    half.set_size(out_rows, out_cols);
    for (long r = 0; r < out_rows; ++r) {
        // A last odd row or column is paired with itself.
        const unsigned char* a = &gray[2 * r][0];
        const unsigned char* b = &gray[std::min(2 * r + 1, rows - 1)][0];
        unsigned char* out = &half[r][0];
        long c = 0;
#if defined(__SSE2__)
        const __m128i low_bytes = _mm_set1_epi16(0x00FF);
        const __m128i two = _mm_set1_epi16(2);
        for (; 2 * c + 32 <= cols; c += 16) {
            const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * c));
            const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * c + 16));
            const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 2 * c));
            const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 2 * c + 16));
            // Per 16-bit lane: the even byte plus the odd byte of each row, then both rows.
            auto pairs = [&](__m128i x) {
                return _mm_add_epi16(_mm_and_si128(x, low_bytes), _mm_srli_epi16(x, 8));
            };
            const __m128i lo = _mm_add_epi16(_mm_add_epi16(pairs(a0), pairs(b0)), two);
            const __m128i hi = _mm_add_epi16(_mm_add_epi16(pairs(a1), pairs(b1)), two);
            const __m128i means = _mm_packus_epi16(_mm_srli_epi16(lo, 2), _mm_srli_epi16(hi, 2));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), means);
        }
#endif
        for (; c < out_cols; ++c) {
            const long x0 = 2 * c, x1 = std::min(2 * c + 1, cols - 1);
            out[c] = static_cast<unsigned char>((a[x0] + a[x1] + b[x0] + b[x1] + 2) / 4);
        }
    }
    return half;
}

}  // namespace assess
}  // namespace velmora
