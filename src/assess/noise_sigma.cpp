// The paper's noise from the median of a second difference along rows: robust to the ink, its
// edges and any linear shading of the paper.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "assess/tiles.h"

namespace velmora {
namespace assess {

long row_step(long rows, long cols) {
    const long pixels = rows * cols;
    return std::clamp(pixels >> 20, 1L, 8L);
}

float noise_sigma(const GrayImage& gray, const PaperMap& map, long step) {
    const long rows = gray.nr(), cols = gray.nc();
    if (rows <= 0 || cols < 3) return 0.0f;
    constexpr int band = 48;
    std::vector<std::int64_t> histogram(1021, 0);
    std::vector<unsigned char> paper_of(static_cast<std::size_t>(cols));
    std::vector<unsigned char> skip(static_cast<std::size_t>(cols));
    for (long r = 0; r < rows; r += step) {
        const long tr = r / map.tile;
        for (long c = 0; c < cols; ++c) {
            const std::size_t at = static_cast<std::size_t>(tr * map.tile_cols + c / map.tile);
            paper_of[c] = map.paper[at];
            skip[c] = map.background[at];
        }
        const unsigned char* g = &gray[r][0];
        for (long c = 1; c + 1 < cols; ++c) {
            const int p = paper_of[c];
            const int a = g[c - 1], b = g[c], d = g[c + 1];
            if (skip[c] || std::abs(a - p) > band || std::abs(b - p) > band ||
                std::abs(d - p) > band) {
                continue;
            }
            ++histogram[static_cast<std::size_t>(std::abs(2 * b - a - d))];
        }
    }
    std::int64_t total = 0;
    for (std::int64_t n : histogram) total += n;
    if (total == 0) return 0.0f;
    // The median of the integer |residual|: bin k stands for [k - 0.5, k + 0.5), bin 0 for
    // [0, 0.5); linear within the bin.
    const double half = static_cast<double>(total) / 2.0;
    std::int64_t before = 0;
    std::size_t k = 0;
    while (static_cast<double>(before + histogram[k]) < half) before += histogram[k++];
    const double low = k == 0 ? 0.0 : static_cast<double>(k) - 0.5;
    const double width = k == 0 ? 0.5 : 1.0;
    const double median =
        low + width * (half - static_cast<double>(before)) / static_cast<double>(histogram[k]);
    return static_cast<float>(median / 1.6521);  // 0.67449 * sqrt(6)
}

}  // namespace assess
}  // namespace velmora
