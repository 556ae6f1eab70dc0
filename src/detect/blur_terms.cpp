// Border-only sum of the Laplacian and the per-call table of squared deviations.
//
// Why the sum of the responses needs only the border. With g = 0 outside the image, the
// response at p is L(p) = sum over the four grid neighbours q of (g(q) - g(p)). Summed over a
// set S of pixels, each edge with both ends in S contributes g(q) - g(p) and g(p) - g(q), which
// cancel, so sum_S L = sum over edges (p in S, q not in S) of (g(q) - g(p)). For S = the whole
// image only the edges to the outside remain, each giving -g(p): the total is
// -sum_p (4 - deg p) g(p), deg p being the number of neighbours inside the image. Only border
// pixels have deg p < 4.
//
// Why the float sum is exact. The in-order sum visits the framed image row by row; frame
// elements are 0, so every partial sum is sum_S L for a prefix S of the pixels in storage order:
// rows 0..i-1 and the first j pixels of row i (i <= rows - 1), or the whole image. The edges
// leaving such an S are at most cols upward (from row 0), cols downward (one per column, from the
// lowest pixel of S in it), i + 1 leftward (from column 0) and i + 1 rightward (from the last
// column, and from the last pixel of S in row i): at most 2 cols + 2 rows edges, each term at
// most 255 in magnitude. So |partial sum| <= 510 (rows + cols), and all responses are integers.
// While that bound is at most 2^24 (rows + cols <= 32,896) every partial sum is an integer float
// can hold, each float addition is exact, and the in-order float sum equals the exact integer sum.
// The fast path uses the shortcut under the stricter 2 cols + rows <= 32,895 and otherwise
// falls back to adding the responses in order.
#include "detect/blur_terms.h"

#include <cmath>

#include "detect/row_simd.h"

namespace velmora {

bool laplacian_sum_is_exact(long rows, long cols) { return 2 * cols + rows <= 32895; }

std::int64_t border_response_sum(const unsigned char* data, long rows, long cols,
                                 std::int32_t bytes_per_pixel) {
    if (rows <= 0 || cols <= 0) return 0;
    const long stride = bytes_per_pixel;
    auto missing = [&](long r, long c) -> std::int64_t {  // 4 - deg p
        return (r == 0) + (r == rows - 1) + (c == 0) + (c == cols - 1);
    };
    auto weighted = [&](long r, long c) -> std::int64_t {
        return missing(r, c) * rows::gray_at(data + (r * cols + c) * stride, bytes_per_pixel);
    };
    std::int64_t sum = 0;
    for (long c = 0; c < cols; ++c) {
        sum += weighted(0, c);
        if (rows > 1) sum += weighted(rows - 1, c);
    }
    for (long r = 1; r + 1 < rows; ++r) {
        sum += weighted(r, 0);
        if (cols > 1) sum += weighted(r, cols - 1);
    }
    return -sum;
}

std::array<float, response_values> squared_deviations(float mean) {
    std::array<float, response_values> table{};
    for (int v = -response_offset; v <= response_offset; ++v) {
        const float deviation = std::fabs(static_cast<float>(v) - mean);
        table[static_cast<std::size_t>(v + response_offset)] =
            static_cast<float>(std::pow(static_cast<double>(deviation), 2.0));
    }
    return table;
}

}  // namespace velmora
