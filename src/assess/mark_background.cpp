// The background around a photographed page: dark, mostly uniform areas reached from the
// border. A shadow over the page keeps its text, so most of its tiles are not uniform.
#include <algorithm>
#include <vector>

#include "assess/tiles.h"

namespace velmora {
namespace assess {

long mark_background(PaperMap& map, int paper, float sigma) {
    const int uniform_limit = uniform_spread(sigma);
    const long tr = map.tile_rows, tc = map.tile_cols;
    const int below = paper - std::max(32, paper / 4);
    // 0: not dark, 1: dark and not yet grouped, 2: grouped.
    std::vector<unsigned char> state(map.paper.size());
    for (std::size_t at = 0; at < state.size(); ++at) state[at] = map.paper[at] < below;
    std::vector<long> stack, group;
    long marked = 0;
    auto grow = [&](long start) {
        if (state[start] != 1) return;
        group.clear();
        stack.assign(1, start);
        state[start] = 2;
        long uniform = 0;
        while (!stack.empty()) {
            const long at = stack.back();
            stack.pop_back();
            group.push_back(at);
            uniform += map.spread[at] <= uniform_limit;
            const long r = at / tc, c = at % tc;
            const long next[4] = {r > 0 ? at - tc : -1, r + 1 < tr ? at + tc : -1,
                                  c > 0 ? at - 1 : -1, c + 1 < tc ? at + 1 : -1};
            for (long n : next) {
                if (n >= 0 && state[n] == 1) {
                    state[n] = 2;
                    stack.push_back(n);
                }
            }
        }
        if (3 * uniform < 2 * static_cast<long>(group.size())) return;
        for (long at : group) map.background[at] = 1;
        marked += static_cast<long>(group.size());
    };
    for (long c = 0; c < tc; ++c) {
        grow(c);
        grow((tr - 1) * tc + c);
    }
    for (long r = 0; r < tr; ++r) {
        grow(r * tc);
        grow(r * tc + tc - 1);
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
