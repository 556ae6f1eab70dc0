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
    return std::clamp(pixels >> 18, 1L, 64L);
}

void TileRow::fill(const PaperMap& map, long tile_row, long cols) {
    paper.resize(static_cast<std::size_t>(cols));
    background.resize(static_cast<std::size_t>(cols));
    for (long tc = 0; tc < map.tile_cols; ++tc) {
        const std::size_t at = static_cast<std::size_t>(tile_row * map.tile_cols + tc);
        const long first = tc * map.tile, last = std::min(cols, first + map.tile);
        std::fill(paper.begin() + first, paper.begin() + last, map.paper[at]);
        std::fill(background.begin() + first, background.begin() + last, map.background[at]);
    }
}

float noise_sigma(const GrayImage& gray, const PaperMap& map, long step) {
    const long rows = gray.nr(), cols = gray.nc();
    if (rows <= 0 || cols < 3) return 0.0f;
    constexpr int band = 48;
    std::vector<std::int64_t> histogram(511, 0);
    std::vector<std::vector<std::int32_t>> histograms(2, std::vector<std::int32_t>(512, 0));
    TileRow tiles;
    long last_tile_row = -1;
    for (long k = 0, r = 0; (r = sampled_row(k, step)) < rows; ++k) {
        if (r / map.tile != last_tile_row) {
            last_tile_row = r / map.tile;
            tiles.fill(map, last_tile_row, cols);
        }
        const unsigned char* g = &gray[r][0];
        const unsigned char* paper = tiles.paper.data();
        const unsigned char* skip = tiles.background.data();
        // Branch-free: a window left out counts in the spare bin 511; two histograms in turn
        // keep neighbouring increments of one bin apart.
        for (long c = 1; c + 1 < cols; ++c) {
            const int p = paper[c];
            const int a = g[c - 1], b = g[c], d = g[c + 1];
            const int far = std::max(std::max(std::abs(a - p), std::abs(b - p)), std::abs(d - p));
            const bool kept = (far <= band) & (skip[c] == 0);
            ++histograms[c & 1][kept ? std::abs(2 * b - a - d) : 511];
        }
    }
    for (std::size_t k = 0; k < 511; ++k) histogram[k] = histograms[0][k] + histograms[1][k];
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
