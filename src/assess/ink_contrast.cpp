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
    Histogram depth{};  // paper - gray of the ink pixels
    std::int64_t sampled = 0;
    std::vector<int> limit(static_cast<std::size_t>(cols));  // ink below it; -1 in background
    std::vector<unsigned char> paper_of(static_cast<std::size_t>(cols));
    for (long r = 0; r < rows; r += step) {
        const long tr = r / map.tile;
        for (long c = 0; c < cols; ++c) {
            const std::size_t at = static_cast<std::size_t>(tr * map.tile_cols + c / map.tile);
            paper_of[c] = map.paper[at];
            limit[c] = map.background[at] ? -1 : map.paper[at] - margin;
            if (!map.background[at]) ++sampled;
        }
        const unsigned char* g = &gray[r][0];
        for (long c = 0; c < cols; ++c) {
            if (g[c] < limit[c]) ++depth[paper_of[c] - g[c]];
        }
    }
    std::int64_t ink = 0;
    for (std::int64_t n : depth) ink += n;
    if (sampled == 0) return out;
    out.fraction = static_cast<float>(static_cast<double>(ink) / static_cast<double>(sampled));
    if (ink * 1000 >= sampled) out.contrast = percentile(depth, 3, 4);
    return out;
}

}  // namespace assess
}  // namespace velmora
