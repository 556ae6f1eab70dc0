// Finds isolated extreme pixels in one pass over the interior of the gray image.
#include "detect/find_impulse_noise.h"

#include "detect/gray.h"

namespace velmora {
namespace {

// (column, row) offsets of the eight neighbours: the row above, left and right, the row below.
constexpr long neighbours[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                   {1, 0},   {-1, 1}, {0, 1},  {1, 1}};

}  // namespace

RectList find_impulse_noise(const ColorImage& image) { return find_impulse_noise(image, 30, 225); }

RectList find_impulse_noise(const ColorImage& image, int low, int high) {
    const auto is_extreme = [low, high](unsigned char v) { return v < low || v > high; };
    const GrayImage gray = to_gray(image);
    RectList found;
    const long rows = gray.nr();
    const long cols = gray.nc();
    if (rows < 3 || cols < 3) return found;
    for (long r = 1; r + 1 < rows; ++r) {
        for (long c = 1; c + 1 < cols; ++c) {
            if (!is_extreme(gray[r][c])) continue;
            bool isolated = true;
            for (const auto& n : neighbours) {
                if (is_extreme(gray[r + n[1]][c + n[0]])) {
                    isolated = false;
                    break;
                }
            }
            if (isolated) found.emplace_back(c - 1, r - 1, c + 1, r + 1);
        }
    }
    return found;
}

}  // namespace velmora
