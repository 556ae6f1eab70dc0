// The background around a photographed page: uniform dark tiles reached from the border.
#include <algorithm>
#include <vector>

#include "assess/tiles.h"

namespace velmora {
namespace assess {

long mark_background(PaperMap& map, int paper) {
    const long tr = map.tile_rows, tc = map.tile_cols;
    const int below = paper - std::max(32, paper / 4);
    auto candidate = [&](long at) {
        return map.paper[at] < below && map.spread[at] <= uniform_spread;
    };
    std::vector<long> stack;
    long marked = 0;
    auto visit = [&](long r, long c) {
        const long at = r * tc + c;
        if (map.background[at] == 0 && candidate(at)) {
            map.background[at] = 1;
            ++marked;
            stack.push_back(at);
        }
    };
    for (long c = 0; c < tc; ++c) {
        visit(0, c);
        visit(tr - 1, c);
    }
    for (long r = 0; r < tr; ++r) {
        visit(r, 0);
        visit(r, tc - 1);
    }
    while (!stack.empty()) {
        const long at = stack.back();
        stack.pop_back();
        const long r = at / tc, c = at % tc;
        if (r > 0) visit(r - 1, c);
        if (r + 1 < tr) visit(r + 1, c);
        if (c > 0) visit(r, c - 1);
        if (c + 1 < tc) visit(r, c + 1);
    }
    // A dark band or a few dark tiles at the border (a scanner's lid edge) are no background.
    if (marked * 20 < tr * tc) {
        std::fill(map.background.begin(), map.background.end(), 0);
        marked = 0;
    }
    return marked;
}

}  // namespace assess
}  // namespace velmora
