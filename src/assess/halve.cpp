// The page at half its size: each pixel the mean of a 2 x 2 block, as the rounded mean of its two
// columns' rounded means.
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
        for (; 2 * c + 32 <= cols; c += 16) {
            // The rounded mean of the two rows, then of each column pair: pavgb and pavgw
            // round halves up, as the scalar formula below does.
            const __m128i v0 =
                _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * c)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 2 * c)));
            const __m128i v1 =
                _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * c + 16)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 2 * c + 16)));
            const __m128i m0 = _mm_avg_epu16(_mm_and_si128(v0, low_bytes), _mm_srli_epi16(v0, 8));
            const __m128i m1 = _mm_avg_epu16(_mm_and_si128(v1, low_bytes), _mm_srli_epi16(v1, 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), _mm_packus_epi16(m0, m1));
        }
#endif
        for (; c < out_cols; ++c) {
            const long x0 = 2 * c, x1 = std::min(2 * c + 1, cols - 1);
            const int left = (a[x0] + b[x0] + 1) / 2, right = (a[x1] + b[x1] + 1) / 2;
            out[c] = static_cast<unsigned char>((left + right + 1) / 2);
        }
    }
    return half;
}

}  // namespace assess
}  // namespace velmora
