// Glare: saturated areas on a page whose own paper is not saturated.
#include <algorithm>

#include "assess/light_parts.h"
#include "assess/tiles.h"

namespace velmora {
namespace assess {

// Flood-fills the saturated cells into 8-connected groups, then keeps a group only if the median
// paper level of the ring of tiles around its box is below white. Positions pass through three
// units: the fill works in cells, the ring test in tiles, and the result is in pixels. The shared
// state array carries progress between fills, so a rejected group is not visited again.
Areas find_glare(const Levels& levels, long rows, long cols) {
    Areas out;
    const GrayImage& cells = levels.cells;
    const PaperMap& map = levels.map;
    const long cr = cells.nr(), cc = cells.nc();
    // The negated comparison also returns no areas when the paper level is NaN.
    if (cr <= 0 || cc <= 0 || !(levels.paper < white_paper_level)) return out;
    // 0: not saturated, 1: saturated and not yet grouped, 2: grouped.
    std::vector<unsigned char> state(static_cast<std::size_t>(cr * cc));
    for (long r = 0; r < cr; ++r) {
        for (long c = 0; c < cc; ++c) state[r * cc + c] = cells[r][c] >= saturated_level;
    }
    // A cell in the last row or column may reach past the page, so just its part on the page
    // counts.
    auto cell_pixels = [&](long r, long c) {
        return std::min(cell_side, rows - r * cell_side) *
               std::min(cell_side, cols - c * cell_side);
    };
    std::vector<long> stack, group;
    for (long start = 0; start < cr * cc; ++start) {
        if (state[start] != 1) continue;
        group.clear();
        stack.assign(1, start);
        state[start] = 2;
        long top = cr, left = cc, bottom = -1, right = -1;
        while (!stack.empty()) {
            const long at = stack.back();
            stack.pop_back();
            group.push_back(at);
            const long r = at / cc, c = at % cc;
            top = std::min(top, r), bottom = std::max(bottom, r);
            left = std::min(left, c), right = std::max(right, c);
            for (long nr = std::max(0L, r - 1); nr <= std::min(cr - 1, r + 1); ++nr) {
                for (long nc = std::max(0L, c - 1); nc <= std::min(cc - 1, c + 1); ++nc) {
                    if (state[nr * cc + nc] == 1) {
                        // Marked when pushed, not when popped: a cell with several grouped
                        // neighbours would otherwise enter the stack repeatedly and have its
                        // pixels counted more than once.
                        state[nr * cc + nc] = 2;
                        stack.push_back(nr * cc + nc);
                    }
                }
            }
        }
        if (group.size() < 16) continue;
        // The tiles around the box, in tile units: those touching it are partly glare.
        const long per_tile = map.tile / cell_side;
        // With 4 cells per tile, for example, cell rows 5 to 9 lie in tile rows 1 to 2, so the
        // ring spans tile rows 0 to 3.
        const long t0 = top / per_tile, t1 = bottom / per_tile;
        const long l0 = left / per_tile, l1 = right / per_tile;
        Histogram around{};
        std::int64_t seen = 0;
        for (long r = std::max(0L, t0 - 1); r <= std::min(map.tile_rows - 1, t1 + 1); ++r) {
            for (long c = std::max(0L, l0 - 1); c <= std::min(map.tile_cols - 1, l1 + 1); ++c) {
                if (r >= t0 && r <= t1 && c >= l0 && c <= l1) continue;
                ++around[map.paper[r * map.tile_cols + c]];
                ++seen;
            }
        }
        // Without tiles around (glare over the whole image), the page's paper decides.
        if (seen > 0 && percentile(around, 1, 2) >= white_paper_level) continue;
        // Sums the group's own cells, so an irregular group covers fewer pixels than its box.
        for (long at : group) out.pixels += cell_pixels(at / cc, at % cc);
        out.rects.emplace_back(left * cell_side, top * cell_side,
                               std::min(cols - 1, right * cell_side + cell_side - 1),
                               std::min(rows - 1, bottom * cell_side + cell_side - 1));
    }
    return out;
}

}  // namespace assess
}  // namespace velmora
