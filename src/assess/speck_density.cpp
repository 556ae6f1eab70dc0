// Specks: pixels far from every one of their eight neighbours, on any paper, white included.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "assess/light_parts.h"

namespace velmora {
namespace assess {
namespace {

// The largest and smallest of each pixel's row neighbourhood of three (row ends: two).
void row_extremes(const unsigned char* g, long cols, unsigned char* high, unsigned char* low) {
    for (long c = 1; c + 1 < cols; ++c) {
        high[c] = std::max(g[c - 1], std::max(g[c], g[c + 1]));
        low[c] = std::min(g[c - 1], std::min(g[c], g[c + 1]));
    }
}

}  // namespace

float speck_density(const GrayImage& gray, float sigma) {
    const long rows = gray.nr(), cols = gray.nc();
    if (rows < 3 || cols < 3) return 0.0f;
    const float three_sigma = 3.0f * sigma;
    const int distance = three_sigma > static_cast<float>(speck_distance)
                             ? std::min(255, static_cast<int>(three_sigma))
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
        const unsigned char* g = &gray[r][0];
        const unsigned char* ha = &high[above];
        const unsigned char* hb = &high[below];
        const unsigned char* la = &low[above];
        const unsigned char* lb = &low[below];
        std::int32_t row_specks = 0;
        for (long c = 1; c + 1 < cols; ++c) {
            const int most = std::max(std::max(ha[c], hb[c]), std::max(g[c - 1], g[c + 1]));
            const int least = std::min(std::min(la[c], lb[c]), std::min(g[c - 1], g[c + 1]));
            row_specks += (g[c] > most + distance) | (g[c] + distance < least);
        }
        specks += row_specks;
    }
    const double interior = static_cast<double>(rows - 2) * static_cast<double>(cols - 2);
    return static_cast<float>(static_cast<double>(specks) * 1e6 / interior);
}

}  // namespace assess
}  // namespace velmora
