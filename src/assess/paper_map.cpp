// The paper level and the spread of every tile, from a histogram of its cell means.
#include <algorithm>
#include <vector>

#include "assess/tiles.h"

namespace velmora {
namespace assess {

// Splits the page into tiles of whole cells and reduces each tile's cell means to a paper level
// and a spread. The side is counted in cells first: a shorter side of 1000 pixels has 250 cells of
// 4, (250 + 12) / 24 gives 10, so the tile is 40 pixels.
long tile_side(long rows, long cols) {
    const long shorter = std::min(rows, cols);
    const long cells = (shorter / cell_side + 12) / 24;  // a 24th of the side, rounded, in cells
    return std::clamp(cells, 4L, 32L) * cell_side;
}

PaperMap paper_map(const GrayImage& cells, long rows, long cols) {
    PaperMap map;
    map.tile = tile_side(rows, cols);
    map.tile_rows = (rows + map.tile - 1) / map.tile;
    map.tile_cols = (cols + map.tile - 1) / map.tile;
    const std::size_t count = static_cast<std::size_t>(map.tile_rows * map.tile_cols);
    map.paper.assign(count, 0);
    map.spread.assign(count, 0);
    map.background.assign(count, 0);
    const long per_tile = map.tile / cell_side;  // cells along a tile's side
    std::vector<Histogram> histograms(static_cast<std::size_t>(map.tile_cols));
    std::vector<Histogram*> of_cell(static_cast<std::size_t>(cells.nc()));
    // Finds each cell column's histogram once, not per cell; cells must be the means of this rows
    // x cols page, or the index runs past histograms.
    for (long cc = 0; cc < cells.nc(); ++cc) of_cell[cc] = &histograms[cc / per_tile];
    for (long tr = 0; tr < map.tile_rows; ++tr) {
        // One row of histograms serves every tile row, so the counts must restart from zero.
        for (Histogram& h : histograms) h.fill(0);
        const long first = tr * per_tile, last = std::min(cells.nr(), first + per_tile);
        for (long cr = first; cr < last; ++cr) {
            const unsigned char* row = &cells[cr][0];
            for (long cc = 0; cc < cells.nc(); ++cc) ++(*of_cell[cc])[row[cc]];
        }
        for (long tc = 0; tc < map.tile_cols; ++tc) {
            const Histogram& h = histograms[tc];
            const std::size_t at = static_cast<std::size_t>(tr * map.tile_cols + tc);
            // The upper quartile stays on the paper while ink darkens fewer than a quarter short
            // of all the tile's cells.
            map.paper[at] = static_cast<unsigned char>(percentile(h, 3, 4));
            map.spread[at] =
                static_cast<unsigned char>(percentile(h, 9, 10) - percentile(h, 1, 10));
        }
    }
    return map;
}

}  // namespace assess
}  // namespace velmora
