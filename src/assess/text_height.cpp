// Which ink components may be characters, and their median height.
#include <algorithm>
#include <vector>

#include "assess/text_ops.h"

namespace velmora {
namespace assess {
namespace {

// Bounds of a character's box (see docs/assess.md, "Text measures").
constexpr std::int32_t max_speck_side = 2;         // both sides at most this: a speck
constexpr std::int64_t max_width_per_height = 10;  // wider: a rule, an underline, a band
constexpr std::int64_t max_height_per_width = 15;  // taller: a vertical rule or a band
constexpr std::int64_t min_fill_percent = 6;       // sparser box: a frame, a table's grid

bool is_character(const InkComponent& c, long rows, long cols) {
    const std::int64_t h = c.height(), w = c.width();
    if (h <= max_speck_side && w <= max_speck_side) return false;
    if (2 * h > rows || 2 * w > cols) return false;
    if (w > max_width_per_height * h || h > max_height_per_width * w) return false;
    return 100 * c.area >= min_fill_percent * h * w;
}

}  // namespace

std::vector<InkComponent> character_components(const std::vector<InkComponent>& components,
                                               long rows, long cols) {
    std::vector<InkComponent> characters;
    characters.reserve(components.size());
    for (const InkComponent& c : components) {
        if (is_character(c, rows, cols)) characters.push_back(c);
    }
    return characters;
}

float median_height(const std::vector<InkComponent>& characters) {
    if (characters.empty()) return 0.0f;
    std::vector<std::int32_t> heights;
    heights.reserve(characters.size());
    for (const InkComponent& c : characters) heights.push_back(c.height());
    const std::size_t mid = heights.size() / 2;
    std::nth_element(heights.begin(), heights.begin() + static_cast<long>(mid), heights.end());
    const std::int32_t m = heights[mid];
    // Whole pixels, interpolated within the median's pixel by the share of heights below and at
    // it: boxes of one height h of random phase on the pixel grid are h or h + 1 high.
    std::size_t below = 0, at = 0;
    for (std::int32_t h : heights) {
        below += h < m ? 1u : 0u;
        at += h == m ? 1u : 0u;
    }
    const double half = 0.5 * static_cast<double>(heights.size());
    return static_cast<float>(static_cast<double>(m) - 0.5 +
                              (half - static_cast<double>(below)) / static_cast<double>(at));
}

}  // namespace assess
}  // namespace velmora
