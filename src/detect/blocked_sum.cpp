// The per-call checks that allow the blocked sum, and its one-by-one fallback.
#include "detect/blocked_sum.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace velmora {

SquareTable square_table(const float* table, float mean) {
    SquareTable result{table, mean, std::numeric_limits<float>::infinity()};
    // Rounding control (bits 13-14), flush to zero (15) and denormals are zero (6) of the
    // host's floating-point state: the lanes assume rounding to nearest on full IEEE floats.
    if ((_mm_getcsr() & 0xE040u) != 0) return result;
    float top = 0.0f;
    for (int v = -response_offset; v <= response_offset; ++v) {
        const float d = static_cast<float>(v) - mean;
        const float square = d * d;
        const float entry = table[v + response_offset];
        if (std::memcmp(&square, &entry, sizeof square) != 0) return result;
        if (square > top) top = square;
    }
    int e = 0;
    std::frexp(top, &e);  // top in [2^(e-1), 2^e)
    result.block_floor = std::ldexp(1.0f, e);
    return result;
}

void add_in_order(OrderedSum& sum, const std::int16_t* v, int count) {
    for (int k = 0; k < count; k += 16) {
        __m128i lo, hi;
        std::memcpy(&lo, v + k, sizeof lo);
        std::memcpy(&hi, v + k + 8, sizeof hi);
        sum.push16(lo, hi);
    }
}

}  // namespace velmora
