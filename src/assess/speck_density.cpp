// Specks: pixels far from every one of their eight neighbours, on any paper, white included.
// Sixteen pixels a step in SSE2 (the WebAssembly build maps it to its 128-bit SIMD).
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "assess/light_parts.h"

namespace velmora {
namespace assess {
namespace {

inline __m128i load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The largest and smallest of each pixel's row neighbourhood of three, columns 1..cols-2.
void row_extremes(const unsigned char* g, long cols, unsigned char* high, unsigned char* low) {
    long c = 1;
    for (; c + 17 <= cols; c += 16) {
        const __m128i left = load(g + c - 1), mid = load(g + c), right = load(g + c + 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(high + c),
                         _mm_max_epu8(_mm_max_epu8(left, mid), right));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(low + c),
                         _mm_min_epu8(_mm_min_epu8(left, mid), right));
    }
    for (; c + 1 < cols; ++c) {
        high[c] = std::max(g[c - 1], std::max(g[c], g[c + 1]));
        low[c] = std::min(g[c - 1], std::min(g[c], g[c + 1]));
    }
}

// Specks of the row g (columns 1..cols-2) between the extremes of the rows above and below.
long row_specks(const unsigned char* g, const unsigned char* ha, const unsigned char* la,
                const unsigned char* hb, const unsigned char* lb, long cols, int distance) {
    long count = 0;
    long c = 1;
    const __m128i d = _mm_set1_epi8(static_cast<char>(distance));
    const __m128i zero = _mm_setzero_si128();
    // Per byte lane, the specks of up to 255 steps, then summed by _mm_sad_epu8.
    __m128i lanes = zero;
    int steps = 0;
    for (; c + 17 <= cols; c += 16) {
        const __m128i left = load(g + c - 1), mid = load(g + c), right = load(g + c + 1);
        const __m128i most =
            _mm_max_epu8(_mm_max_epu8(load(ha + c), load(hb + c)), _mm_max_epu8(left, right));
        const __m128i least =
            _mm_min_epu8(_mm_min_epu8(load(la + c), load(lb + c)), _mm_min_epu8(left, right));
        // Above all by more than d: (g - most) - d > 0 in saturating bytes; below likewise.
        const __m128i over = _mm_or_si128(_mm_subs_epu8(_mm_subs_epu8(mid, most), d),
                                          _mm_subs_epu8(_mm_subs_epu8(least, mid), d));
        // 1 in each lane that holds a speck.
        lanes = _mm_add_epi8(lanes, _mm_andnot_si128(_mm_cmpeq_epi8(over, zero), _mm_set1_epi8(1)));
        if (++steps == 255) {
            const __m128i sums = _mm_sad_epu8(lanes, zero);
            count += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
            lanes = zero;
            steps = 0;
        }
    }
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    count += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
    for (; c + 1 < cols; ++c) {
        const int most = std::max(std::max(ha[c], hb[c]), std::max(g[c - 1], g[c + 1]));
        const int least = std::min(std::min(la[c], lb[c]), std::min(g[c - 1], g[c + 1]));
        count += (g[c] > most + distance) || (g[c] + distance < least);
    }
    return count;
}

}  // namespace

float speck_density(const GrayImage& gray, float sigma) {
    const long rows = gray.nr(), cols = gray.nc();
    if (rows < 3 || cols < 3) return 0.0f;
    const float three_sigma = 3.0f * sigma;
    const int distance = three_sigma > static_cast<float>(speck_distance)
                             ? std::min(254, static_cast<int>(three_sigma))
                             : speck_distance;
    const std::size_t width = static_cast<std::size_t>(cols);
    // Row extremes of three consecutive rows, in turn.
    std::vector<unsigned char> high(3 * width), low(3 * width);
    for (long r = 0; r < 2; ++r) {
        row_extremes(&gray[r][0], cols, &high[r * width], &low[r * width]);
    }
    std::int64_t specks = 0;
    for (long r = 1; r + 1 < rows; ++r) {
        const std::size_t above = static_cast<std::size_t>((r - 1) % 3) * width;
        const std::size_t below = static_cast<std::size_t>((r + 1) % 3) * width;
        row_extremes(&gray[r + 1][0], cols, &high[below], &low[below]);
        specks += row_specks(&gray[r][0], &high[above], &low[above], &high[below], &low[below],
                             cols, distance);
    }
    const double interior = static_cast<double>(rows - 2) * static_cast<double>(cols - 2);
    return static_cast<float>(static_cast<double>(specks) * 1e6 / interior);
}

}  // namespace assess
}  // namespace velmora
