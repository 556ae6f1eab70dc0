// Shadows and uneven light: the paper level over the lit tiles of the page.
#include <algorithm>
#include <vector>

#include "assess/light_parts.h"
#include "assess/tiles.h"

namespace velmora {
namespace assess {
namespace {

constexpr long edge_rings = 2;

}  // namespace

Shadows find_shadows(const Levels& levels, long rows, long cols) {
    Shadows out;
    const PaperMap& map = levels.map;
    const long tr = map.tile_rows, tc = map.tile_cols;
    if (tr <= 0 || tc <= 0) return out;
    // Lit: neither background nor beside it (a tile across the page's edge holds both).
    std::vector<unsigned char> lit(static_cast<std::size_t>(tr * tc), 1);
    for (long r = 0; r < tr; ++r) {
        for (long c = 0; c < tc; ++c) {
            if (!map.background[r * tc + c]) continue;
            for (long nr = std::max(0L, r - 1); nr <= std::min(tr - 1, r + 1); ++nr) {
                for (long nc = std::max(0L, c - 1); nc <= std::min(tc - 1, c + 1); ++nc) {
                    lit[nr * tc + nc] = 0;
                }
            }
        }
    }
    // The spread leaves out the two outermost rings of tiles on a grid large enough to keep
    // most of its tiles: a scanner's dark border and the shade it casts lie there, while a
    // shadow or a gradient of the light reaches into the page.
    const long ring = (tr >= 4 * edge_rings && tc >= 4 * edge_rings) ? edge_rings : 0;
    Histogram papers{};
    for (long r = ring; r < tr - ring; ++r) {
        for (long c = ring; c < tc - ring; ++c) {
            if (lit[r * tc + c]) ++papers[map.paper[r * tc + c]];
        }
    }
    const int high = percentile(papers, 95, 100), low = percentile(papers, 5, 100);
    if (high > 0) out.spread = static_cast<float>(high - low) / static_cast<float>(high);

    const int paper = static_cast<int>(levels.paper), ink = static_cast<int>(levels.ink);
    const int shadow_below = std::min((paper + ink) / 2, paper * 85 / 100);
    // 0: not shadowed, 1: shadowed and not yet grouped, 2: grouped.
    std::vector<unsigned char> state(lit.size());
    for (std::size_t at = 0; at < lit.size(); ++at) {
        state[at] = lit[at] && map.paper[at] < shadow_below;
    }
    auto tile_pixels = [&](long r, long c) {
        return std::min(map.tile, rows - r * map.tile) * std::min(map.tile, cols - c * map.tile);
    };
    std::vector<long> stack;
    for (long start = 0; start < tr * tc; ++start) {
        if (state[start] != 1) continue;
        stack.assign(1, start);
        state[start] = 2;
        long top = tr, left = tc, bottom = -1, right = -1;
        while (!stack.empty()) {
            const long at = stack.back();
            stack.pop_back();
            const long r = at / tc, c = at % tc;
            out.dark.pixels += tile_pixels(r, c);
            top = std::min(top, r), bottom = std::max(bottom, r);
            left = std::min(left, c), right = std::max(right, c);
            for (long nr = std::max(0L, r - 1); nr <= std::min(tr - 1, r + 1); ++nr) {
                for (long nc = std::max(0L, c - 1); nc <= std::min(tc - 1, c + 1); ++nc) {
                    if (state[nr * tc + nc] == 1) {
                        state[nr * tc + nc] = 2;
                        stack.push_back(nr * tc + nc);
                    }
                }
            }
        }
        out.dark.rects.emplace_back(left * map.tile, top * map.tile,
                                    std::min(cols - 1, right * map.tile + map.tile - 1),
                                    std::min(rows - 1, bottom * map.tile + map.tile - 1));
    }
    return out;
}

}  // namespace assess
}  // namespace velmora
