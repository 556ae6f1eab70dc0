// The streaming block merge against merge_overlapping, the first-fit rule as written: the same
// regions in the same order for the block patterns where the regions in the search pile up.
#include "detect/block_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "detect/merge_overlapping.h"

namespace velmora {
namespace {

using Pattern = std::function<bool(long i, long j)>;  // block row i, block column j set?

// Both merges over the blocks of a block_rows x block_cols grid where `set` holds.
void expect_same_regions(long block_rows, long block_cols, long side, const Pattern& set,
                         const std::string& what) {
    RectList blocks;
    BlockMerge merge(block_cols, side);
    for (long i = 0; i < block_rows; ++i) {
        for (long j = 0; j < block_cols; ++j) {
            if (!set(i, j)) continue;
            blocks.emplace_back(j * side, i * side, j * side + side, i * side + side);
            merge.add(i * side, j);
        }
    }
    EXPECT_EQ(merge.take_regions(), merge_overlapping(blocks)) << what << ", side " << side;
}

struct Shape {
    const char* name;
    Pattern set;
};

const Shape shapes[] = {
    {"nothing", [](long, long) { return false; }},
    {"everything", [](long, long) { return true; }},
    {"lattice", [](long i, long j) { return i % 2 == 0 && j % 2 == 0; }},
    {"row_lattice", [](long i, long j) { return i % 3 == 1 && j % 2 == 1; }},
    {"checker", [](long i, long j) { return (i + j) % 2 == 0; }},
    // Tall live regions, each block walking past all earlier ones.
    {"stripes", [](long, long j) { return j % 2 == 0; }},
    // Stairs touching at corners, boxes growing over their neighbours, both ways.
    {"stairs_down_right", [](long i, long j) { return (j - i) % 4 == 0; }},
    {"stairs_down_left", [](long i, long j) { return (j + i) % 4 == 0; }},
    {"stairs_sparse", [](long i, long j) { return (j - 2 * i) % 7 == 0 || (j + i) % 9 == 0; }},
    // Nested L-shaped shells around the top-left corner; and shells around the top-right one.
    {"nested", [](long i, long j) { return std::max(i, j) % 2 == 0; }},
    {"nested_right", [](long i, long j) { return std::max(i, 30 - j) % 3 == 0; }},
    // Wedges whose legs cross: later regions lose their legs to earlier ones.
    {"crossing_wedges", [](long i, long j) { return (j - i) % 8 == 0 || (j + i) % 8 == 4; }},
    // Short stairs in cells: many regions that end, with block rows left empty between them.
    {"stair_cells", [](long i, long j) { return i % 5 < 3 && j % 4 == i % 5; }},
    {"blank_rows", [](long i, long j) { return i % 3 != 1 && (i * 7 + j * 3) % 5 < 2; }},
    // Hooks: a region that widens to the right and then reaches back over later ones.
    {"hooks", [](long i, long j) { return j % 6 == 0 || (i % 6 == 5 && j % 6 < 4); }},
};

TEST(BlockMerge, MatchesTheFirstFitRuleOnWorstCases) {
    for (const Shape& shape : shapes) {
        for (long side : {1, 2, 10, 20, 64, 100, 1000}) {
            expect_same_regions(23, 31, side, shape.set, shape.name);
            expect_same_regions(1, 40, side, shape.set, std::string(shape.name) + " one row");
            expect_same_regions(40, 1, side, shape.set, std::string(shape.name) + " one column");
        }
    }
}

TEST(BlockMerge, MatchesTheFirstFitRuleOnRandomPatterns) {
    std::mt19937 rng(16);
    for (int seed = 0; seed < 300; ++seed) {
        const long rows = 1 + static_cast<long>(rng() % 30),
                   cols = 1 + static_cast<long>(rng() % 40);
        const unsigned density = 1 + rng() % 9;  // in tenths
        std::vector<char> grid(static_cast<std::size_t>(rows * cols));
        for (char& v : grid) v = rng() % 10 < density;
        // Some block rows left empty, so that the regions of the row above end.
        for (long i = 0; i < rows; ++i) {
            if (rng() % 6 == 0) std::fill_n(grid.begin() + i * cols, cols, 0);
        }
        const long side = seed % 3 == 0 ? 1 : (seed % 3 == 1 ? 10 : 77);
        expect_same_regions(
            rows, cols, side,
            [&](long i, long j) { return grid[static_cast<std::size_t>(i * cols + j)]; },
            "seed " + std::to_string(seed));
        if (HasFailure()) return;
    }
}

TEST(BlockMerge, JoinsOnlyTheEarliestRegionItTouches) {
    // Blocks (0, 0) and (0, 2), then (1, 1) touching both at corners: it joins the first, and
    // the next block of its row, (1, 2), touches the grown first region before the second.
    BlockMerge merge(3, 20);
    for (const auto& [i, j] : {std::pair{0L, 0L}, {0L, 2L}, {1L, 1L}, {1L, 2L}})
        merge.add(i * 20, j);
    const RectList expected = {dlib::rectangle(0, 0, 60, 40), dlib::rectangle(40, 0, 60, 20)};
    EXPECT_EQ(merge.take_regions(), expected);
}

}  // namespace
}  // namespace velmora
