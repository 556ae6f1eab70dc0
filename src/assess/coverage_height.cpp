// The characters' height from their ink's coverage profile: sub-pixel at small sizes.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "assess/text_ops.h"

namespace velmora {
namespace assess {
namespace {

// Boxes of at least this many rows take their reference depth from the upper quartile of their
// rows (see below).
constexpr std::size_t min_quartile_rows = 6;

}  // namespace

float coverage_height(const GrayImage& image, const InkThreshold& threshold,
                      const std::vector<InkComponent>& characters) {
    if (characters.empty()) return 0.0f;
    const long rows = image.nr(), cols = image.nc();
    // Per character, its rows' deepest ink in gray levels (over the box's columns), from the
    // row above its box to the row below, at start[i] of profile.
    std::vector<std::size_t> start(characters.size() + 1, 0);
    for (std::size_t i = 0; i < characters.size(); ++i) {
        start[i + 1] = start[i] + static_cast<std::size_t>(characters[i].height() + 2);
    }
    std::vector<int> profile(start.back(), 0);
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
            profile[start[i] + static_cast<std::size_t>(r - (c.top - 1))] = deepest;
        }
    }
    std::vector<float> heights;
    heights.reserve(characters.size());
    std::vector<int> inside;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const int* p = profile.data() + start[i];
        const std::size_t n = start[i + 1] - start[i];
        // The reference depth, that of a row the glyph covers whole: the upper quartile
        // (nearest rank) of the box's own rows, not the deepest row, since on a reduced page a
        // bar on the pixel grid can be twice as deep as a stem across two columns; in a box of
        // fewer than min_quartile_rows rows, mostly edge rows, the deepest row.
        inside.assign(p + 1, p + n - 1);
        const std::size_t rank =
            inside.size() >= min_quartile_rows ? (3 * inside.size() + 3) / 4 : inside.size();
        std::nth_element(inside.begin(), inside.begin() + static_cast<long>(rank - 1),
                         inside.end());
        const int reference = inside[rank - 1];
        if (reference <= 0) {
            // A character without depth (paper at the ink's level) keeps its box height.
            heights.push_back(static_cast<float>(characters[i].height()));
            continue;
        }
        // Each row counts by its depth over the reference, at most 1: the share of it the
        // glyph covers at its top and bottom edges and in the rows a resampling filter spread
        // it into, where a whole-pixel box counts every such row as a whole pixel.
        std::int64_t sum = 0;
        for (std::size_t k = 0; k < n; ++k) sum += std::min(p[k], reference);
        heights.push_back(static_cast<float>(sum) / static_cast<float>(reference));
    }
    const std::size_t mid = heights.size() / 2;
    std::nth_element(heights.begin(), heights.begin() + static_cast<long>(mid), heights.end());
    return heights[mid];
}

}  // namespace assess
}  // namespace velmora
