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
    std::vector<InkComponent> part;
    part.reserve(characters.size());
    for (int r = 0; r < 4; ++r) {
        part.clear();
        for (const InkComponent& ch : characters) {
            const long y2 = ch.top + ch.bottom, x2 = ch.left + ch.right;
            const bool in = r == 0   ? y2 < mid_y2
                            : r == 1 ? y2 >= mid_y2
                            : r == 2 ? x2 < mid_x2
                                     : x2 >= mid_x2;
            if (in) part.push_back(ch);
        }
        if (part.size() < min_region_characters) continue;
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
