// The ink's contrast against the paper of its own tile, so that shading does not count as ink.
#include <vector>

#include "assess/tiles.h"

namespace velmora {
namespace assess {

InkContrast ink_contrast(const GrayImage& gray, const PaperMap& map, float sigma, long step) {
    InkContrast out;
    const long rows = gray.nr(), cols = gray.nc();
    if (rows <= 0 || cols <= 0) return out;
    const float three_sigma = 3.0f * sigma;
    const int margin = three_sigma > 16.0f ? static_cast<int>(three_sigma) : 16;
    std::vector<std::int64_t> spare_depth(257, 0);  // paper - gray of the ink pixels, and 256
    std::int64_t sampled = 0;
    std::vector<int> limit(static_cast<std::size_t>(cols));  // ink below it; -1 in background
    TileRow tiles;
    long last_tile_row = -1, page_columns = 0;
    for (long k = 0, r = 0; (r = sampled_row(k, step)) < rows; ++k) {
        if (r / map.tile != last_tile_row) {
            last_tile_row = r / map.tile;
            tiles.fill(map, last_tile_row, cols);
            page_columns = 0;
            for (long c = 0; c < cols; ++c) {
                limit[c] = tiles.background[c] ? -1 : tiles.paper[c] - margin;
                page_columns += tiles.background[c] == 0;
            }
        }
        sampled += page_columns;
        const unsigned char* g = &gray[r][0];
        const unsigned char* paper = tiles.paper.data();
        // Branch-free: a pixel that is no ink counts in the spare bin 256.
        for (long c = 0; c < cols; ++c) {
            ++spare_depth[g[c] < limit[c] ? paper[c] - g[c] : 256];
        }
    }
    Histogram depth{};
    std::int64_t ink = 0;
    for (int v = 0; v < 256; ++v) ink += depth[v] = spare_depth[v];
    if (sampled == 0) return out;
    out.fraction = static_cast<float>(static_cast<double>(ink) / static_cast<double>(sampled));
    if (ink >= min_ink_pixels) out.contrast = percentile(depth, 3, 4);
    return out;
}

}  // namespace assess
}  // namespace velmora
