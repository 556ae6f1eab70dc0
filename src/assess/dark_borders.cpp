// Dark bands along the image's edges: a scanner lid left open, a page smaller than the platen.
#include <algorithm>
#include <vector>

#include "assess/light_parts.h"
#include "assess/tiles.h"

namespace velmora {
namespace assess {
namespace {

// The nearest-rank median of the run lengths: the smallest run that half the lines reach.
long median_run(std::vector<long>& runs) {
    if (runs.empty()) return 0;
    const std::size_t rank = (runs.size() + 1) / 2;  // 1-based
    std::nth_element(runs.begin(), runs.begin() + static_cast<long>(rank - 1), runs.end());
    return runs[rank - 1];
}

}  // namespace

DarkBorders find_dark_borders(const Levels& levels, long rows, long cols) {
    DarkBorders out;
    const GrayImage& cells = levels.cells;
    const long n_rows = cells.nr(), n_cols = cells.nc();
    if (rows <= 0 || cols <= 0 || n_rows != (rows + cell_side - 1) / cell_side ||
        n_cols != (cols + cell_side - 1) / cell_side) {
        return out;
    }
    // Dark as a shadow is (find_shadows): where a global threshold between paper and ink makes
    // it ink, so that an engine reads the band as characters.
    const int paper = static_cast<int>(levels.paper), ink = static_cast<int>(levels.ink);
    const int dark = std::min((paper + ink) / 2, paper * 85 / 100);
    auto is_dark = [&](long r, long c) { return cells[r][c] < dark; };
    std::vector<long> runs[4];
    for (long r = 0; r < n_rows; ++r) {
        long left = 0, right = 0;
        while (left < n_cols && is_dark(r, left)) ++left;
        while (right < n_cols && is_dark(r, n_cols - 1 - right)) ++right;
        runs[0].push_back(left);
        runs[2].push_back(right);
    }
    for (long c = 0; c < n_cols; ++c) {
        long top = 0, bottom = 0;
        while (top < n_rows && is_dark(top, c)) ++top;
        while (bottom < n_rows && is_dark(n_rows - 1 - bottom, c)) ++bottom;
        runs[1].push_back(top);
        runs[3].push_back(bottom);
    }
    // Cells to pixels: the last row and column of cells may be partial.
    const long left = median_run(runs[0]), top = median_run(runs[1]);
    const long right = median_run(runs[2]), bottom = median_run(runs[3]);
    out.width[0] = static_cast<std::int32_t>(std::min(cols, cell_side * left));
    out.width[1] = static_cast<std::int32_t>(std::min(rows, cell_side * top));
    out.width[2] = static_cast<std::int32_t>(right > 0 ? cols - cell_side * (n_cols - right) : 0);
    out.width[3] = static_cast<std::int32_t>(bottom > 0 ? rows - cell_side * (n_rows - bottom) : 0);
    return out;
}

}  // namespace assess
}  // namespace velmora
