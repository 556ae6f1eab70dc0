// The page's paper and ink levels and its noise, over the map of the paper per tile.
#include <algorithm>
#include <vector>

#include "assess/tiles.h"

namespace velmora {
namespace assess {
namespace {

// A percentile of the paper levels of the tiles outside the background.
int page_paper(const PaperMap& map, std::int64_t numerator, std::int64_t denominator) {
    Histogram levels{};
    for (std::size_t at = 0; at < map.paper.size(); ++at) {
        if (!map.background[at]) ++levels[map.paper[at]];
    }
    return percentile(levels, numerator, denominator);
}

}  // namespace

Levels estimate_levels(const GrayImage& gray) {
    Levels out;
    const long rows = gray.nr(), cols = gray.nc();
    if (rows <= 0 || cols <= 0) return out;
    out.cells = cell_means(gray);
    out.map = paper_map(out.cells, rows, cols);
    // The noise over every tile tells uniform tiles; the first paper estimate, the 75th
    // percentile over every tile, finds the background even where it fills more of the image
    // than the page; the paper is then the page's median.
    const long step = row_step(rows, cols);
    out.noise_sigma = noise_sigma(gray, out.map, step);
    mark_background(out.map, page_paper(out.map, 3, 4), out.noise_sigma);
    const int paper = page_paper(out.map, 1, 2);
    const InkContrast ink = ink_contrast(gray, out.map, out.noise_sigma, step);
    out.paper = static_cast<float>(paper);
    out.ink = static_cast<float>(std::max(0, paper - ink.contrast));
    out.ink_fraction = ink.fraction;
    return out;
}

}  // namespace assess
}  // namespace velmora
