// The text lines' angle in each half of the page and their spread: a page photographed at an
// angle (keystone) or curved turns its lines by different angles in different places.
#include <algorithm>
#include <cmath>
#include <vector>

#include "assess/text_ops.h"

namespace velmora {
namespace assess {

RegionalSkew regional_skew(const std::vector<InkComponent>& characters, float height, long rows,
                           long cols) {
    RegionalSkew out;
    if (!(height > 0.0f)) return out;
    // Twice the page's centre, so that halves are told apart in whole numbers.
    const long mid_y2 = rows, mid_x2 = cols;
    auto in_half = [&](const InkComponent& ch, int r) {
        const long y2 = ch.top + ch.bottom, x2 = ch.left + ch.right;
        return r == 0 ? y2 < mid_y2 : r == 1 ? y2 >= mid_y2 : r == 2 ? x2 < mid_x2 : x2 >= mid_x2;
    };
    std::vector<InkComponent> part;
    for (int r = 0; r < 4; ++r) {
        std::size_t count = 0;
        for (const InkComponent& ch : characters) count += in_half(ch, r) ? 1 : 0;
        if (count < min_region_characters) continue;
        // Every k-th of the half's characters, at most max_region_characters of them: a half's
        // lines are as clear from a few thousand centres, and the work stays a fraction of
        // the page's.
        const std::size_t every = (count + max_region_characters - 1) / max_region_characters;
        part.clear();
        part.reserve(count / every + 1);
        std::size_t seen = 0;
        for (const InkComponent& ch : characters) {
            if (!in_half(ch, r)) continue;
            if (seen++ % every == 0) part.push_back(ch);
        }
        out.degrees[r] = skew_degrees(part, height);
        out.measured[r] = true;
    }
    float low = 0.0f, high = 0.0f;
    int count = 0;
    for (int r = 0; r < 4; ++r) {
        if (!out.measured[r]) continue;
        low = count == 0 ? out.degrees[r] : std::min(low, out.degrees[r]);
        high = count == 0 ? out.degrees[r] : std::max(high, out.degrees[r]);
        ++count;
    }
    if (count >= 2) out.spread = high - low;
    return out;
}

}  // namespace assess
}  // namespace velmora
