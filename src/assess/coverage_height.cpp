// The characters' height from their ink's coverage profile: sub-pixel at small sizes.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "assess/text_ops.h"

namespace velmora {
namespace assess {

float coverage_height(const GrayImage& image, const InkThreshold& threshold,
                      const std::vector<InkComponent>& characters) {
    if (characters.empty()) return 0.0f;
    const long rows = image.nr(), cols = image.nc();
    // Per character: the sum of its rows' deepest ink and the deepest of them, in gray levels.
    std::vector<std::int64_t> sum(characters.size(), 0);
    std::vector<int> peak(characters.size(), 0);
    std::vector<unsigned char> paper(static_cast<std::size_t>(cols));
    // A sweep down the rows: each character joins the active ones one row above its top and
    // leaves them one row below its bottom.
    std::vector<std::size_t> order(characters.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // By top row, ties by index (std::sort: stable_sort would fall back silently when its
    // buffer cannot be had).
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return characters[a].top != characters[b].top ? characters[a].top < characters[b].top
                                                      : a < b;
    });
    std::vector<std::size_t> active;
    std::size_t next = 0;
    for (long r = 0; r < rows; ++r) {
        while (next < order.size() && characters[order[next]].top - 1 <= r) {
            active.push_back(order[next++]);
        }
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [&](std::size_t i) { return characters[i].bottom + 1 < r; }),
                     active.end());
        if (active.empty()) {
            if (next == order.size()) break;
            continue;
        }
        threshold.fill_paper_row(r, paper.data());
        const unsigned char* row = &image[r][0];
        for (std::size_t i : active) {
            const InkComponent& c = characters[i];
            int deepest = 0;
            for (long x = c.left; x <= c.right; ++x) {
                deepest = std::max(deepest, paper[static_cast<std::size_t>(x)] - row[x]);
            }
            sum[i] += deepest;
            peak[i] = std::max(peak[i], deepest);
        }
    }
    std::vector<float> heights;
    heights.reserve(characters.size());
    for (std::size_t i = 0; i < characters.size(); ++i) {
        // Each row counts by its depth over the deepest row's: the share of it the ink covers
        // when strokes are thinner than a pixel, at a glyph's top and bottom edges or in the
        // rows a resampling filter spread them into. A character without depth (paper at the
        // ink's level) keeps its box height.
        heights.push_back(peak[i] > 0 ? static_cast<float>(sum[i]) / static_cast<float>(peak[i])
                                      : static_cast<float>(characters[i].height()));
    }
    const std::size_t mid = heights.size() / 2;
    std::nth_element(heights.begin(), heights.begin() + static_cast<long>(mid), heights.end());
    return heights[mid];
}

}  // namespace assess
}  // namespace velmora
