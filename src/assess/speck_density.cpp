// Specks: pixels far from every one of their eight neighbours, on any paper, white included.
// Sixteen pixels a step in SSE2 (the WebAssembly build maps it to its 128-bit SIMD): a step
// whose pixels are all near their left or right neighbour, as nearly every step is, is done
// after one row; only the others read the rows above and below.
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

#include "assess/light_parts.h"

namespace velmora {
namespace assess {
namespace {

inline __m128i load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Lanes (bits of a 16-bit mask) more than d above `most` or more than d below `least`.
inline unsigned far_lanes(__m128i mid, __m128i most, __m128i least, __m128i d) {
    const __m128i over = _mm_or_si128(_mm_subs_epu8(_mm_subs_epu8(mid, most), d),
                                      _mm_subs_epu8(_mm_subs_epu8(least, mid), d));
    return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(over, _mm_setzero_si128()))) &
           0xFFFFu;
}

// The set bits of a 16-bit mask.
inline long bit_count(unsigned v) {
    v = v - ((v >> 1) & 0x5555u);
    v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
    v = (v + (v >> 4)) & 0x0F0Fu;
    return static_cast<long>((v + (v >> 8)) & 0x1Fu);
}

// Specks of row g (columns 1..cols-2) between the rows up and down.
long row_specks(const unsigned char* up, const unsigned char* g, const unsigned char* down,
                long cols, int distance) {
    long count = 0;
    long c = 1;
    const __m128i d = _mm_set1_epi8(static_cast<char>(distance));
    for (; c + 17 <= cols; c += 16) {
        const __m128i left = load(g + c - 1), mid = load(g + c), right = load(g + c + 1);
        const __m128i side_most = _mm_max_epu8(left, right);
        const __m128i side_least = _mm_min_epu8(left, right);
        // Near a side neighbour: no speck, whatever the rows above and below hold.
        if (far_lanes(mid, side_most, side_least, d) == 0) continue;
        const __m128i ul = load(up + c - 1), u = load(up + c), ur = load(up + c + 1);
        const __m128i dl = load(down + c - 1), dn = load(down + c), dr = load(down + c + 1);
        const __m128i most =
            _mm_max_epu8(side_most, _mm_max_epu8(_mm_max_epu8(_mm_max_epu8(ul, u), ur),
                                                 _mm_max_epu8(_mm_max_epu8(dl, dn), dr)));
        const __m128i least =
            _mm_min_epu8(side_least, _mm_min_epu8(_mm_min_epu8(_mm_min_epu8(ul, u), ur),
                                                  _mm_min_epu8(_mm_min_epu8(dl, dn), dr)));
        count += bit_count(far_lanes(mid, most, least, d));
    }
    for (; c + 1 < cols; ++c) {
        int most = std::max(g[c - 1], g[c + 1]), least = std::min(g[c - 1], g[c + 1]);
        for (const unsigned char* row : {up, down}) {
            most = std::max(most, static_cast<int>(std::max({row[c - 1], row[c], row[c + 1]})));
            least = std::min(least, static_cast<int>(std::min({row[c - 1], row[c], row[c + 1]})));
        }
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
    std::int64_t specks = 0;
    for (long r = 1; r + 1 < rows; ++r) {
        specks += row_specks(&gray[r - 1][0], &gray[r][0], &gray[r + 1][0], cols, distance);
    }
    const double interior = static_cast<double>(rows - 2) * static_cast<double>(cols - 2);
    return static_cast<float>(static_cast<double>(specks) * 1e6 / interior);
}

}  // namespace assess
}  // namespace velmora
