// A photographed page cut by the image: its paper reaches an edge while background shows.
#include <vector>

#include "assess/light_parts.h"
#include "assess/tiles.h"
#include "velmora_ocr_core.h"

namespace velmora {
namespace assess {

// Compares the cells along the four borders of the reduced page with a level halfway between paper
// and background, and returns a bit for each edge where enough of them are as bright as paper. It
// relies on the background tiles being marked already in levels.
std::uint32_t document_cutoff(const Levels& levels, long rows, long cols) {
    const PaperMap& map = levels.map;
    const GrayImage& cells = levels.cells;
    Histogram background{};
    for (std::size_t at = 0; at < map.background.size(); ++at) {
        if (map.background[at]) ++background[map.paper[at]];
    }
    std::int64_t tiles = 0;
    for (std::int64_t n : background) tiles += n;
    // Without background there is no second level to compare with, so no edge is reported.
    if (tiles == 0 || cells.nr() <= 0 || cells.nc() <= 0 || rows <= 0 || cols <= 0) return 0;
    // Paper at 200 and a median background of 60 give 130.
    const int middle = (static_cast<int>(levels.paper) + percentile(background, 1, 2) + 1) / 2;
    const long last_row = cells.nr() - 1, last_col = cells.nc() - 1;
    long paper[4] = {0, 0, 0, 0};  // left, top, right, bottom
    for (long r = 0; r <= last_row; ++r) {
        paper[0] += cells[r][0] >= middle;
        paper[2] += cells[r][last_col] >= middle;
    }
    for (long c = 0; c <= last_col; ++c) {
        paper[1] += cells[0][c] >= middle;
        paper[3] += cells[last_row][c] >= middle;
    }
    const std::uint32_t bits[4] = {VELMORA_EDGE_LEFT, VELMORA_EDGE_TOP, VELMORA_EDGE_RIGHT,
                                   VELMORA_EDGE_BOTTOM};
    const long length[4] = {cells.nr(), cells.nc(), cells.nr(), cells.nc()};
    std::uint32_t edges = 0;
    for (int e = 0; e < 4; ++e) {
        // An eighth of the edge is enough: of 100 cells, 13 set the bit and 12 do not.
        if (paper[e] * 8 >= length[e]) edges |= bits[e];
    }
    return edges;
}

}  // namespace assess
}  // namespace velmora
