// The run-length labelling against a flood fill, the ink threshold under uneven paper, and the
// halved page against its definition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

#include "assess/text_ops.h"
#include "test_images.h"
#include "text_page.h"

namespace velmora::assess {
namespace {

// A page of blobs of random size and gray on paper 200 (the same page for a seed).
GrayImage blob_page(long rows, long cols, std::uint32_t seed) {
    std::uint32_t state = seed;
    auto next = [&](std::uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    GrayImage gray;
    gray.set_size(rows, cols);
    for (long r = 0; r < rows; ++r) {
        for (long c = 0; c < cols; ++c) gray[r][c] = 200;
    }
    const long blobs = rows * cols / 40;
    for (long b = 0; b < blobs; ++b) {
        const long top = next(static_cast<std::uint32_t>(rows)),
                   left = next(static_cast<std::uint32_t>(cols));
        const long h = 1 + next(4), w = 1 + next(9);
        const auto v = static_cast<unsigned char>(next(200));
        for (long r = top; r < std::min(rows, top + h); ++r) {
            for (long c = left; c < std::min(cols, left + w); ++c) gray[r][c] = v;
        }
    }
    return gray;
}

// The components by flood fill over 8 neighbours, in the order of their first pixel in raster
// order; ink where gray < threshold (one threshold for the page).
std::vector<InkComponent> flood_fill(const GrayImage& gray, int threshold) {
    const long rows = gray.nr(), cols = gray.nc();
    std::vector<int> seen(static_cast<std::size_t>(rows * cols), 0);
    std::vector<InkComponent> out;
    std::vector<std::pair<long, long>> stack;
    for (long r = 0; r < rows; ++r) {
        for (long c = 0; c < cols; ++c) {
            if (gray[r][c] >= threshold || seen[static_cast<std::size_t>(r * cols + c)]) continue;
            InkComponent box;
            box.top = box.bottom = static_cast<std::int32_t>(r);
            box.left = box.right = static_cast<std::int32_t>(c);
            stack.assign(1, {r, c});
            seen[static_cast<std::size_t>(r * cols + c)] = 1;
            while (!stack.empty()) {
                const auto [y, x] = stack.back();
                stack.pop_back();
                ++box.area;
                box.top = std::min(box.top, static_cast<std::int32_t>(y));
                box.bottom = std::max(box.bottom, static_cast<std::int32_t>(y));
                box.left = std::min(box.left, static_cast<std::int32_t>(x));
                box.right = std::max(box.right, static_cast<std::int32_t>(x));
                for (long dy = -1; dy <= 1; ++dy) {
                    for (long dx = -1; dx <= 1; ++dx) {
                        const long ny = y + dy, nx = x + dx;
                        if (ny < 0 || nx < 0 || ny >= rows || nx >= cols) continue;
                        const auto at = static_cast<std::size_t>(ny * cols + nx);
                        if (gray[ny][nx] >= threshold || seen[at]) continue;
                        seen[at] = 1;
                        stack.push_back({ny, nx});
                    }
                }
            }
            out.push_back(box);
        }
    }
    return out;
}

bool same(const InkComponent& a, const InkComponent& b) {
    return std::tie(a.top, a.left, a.bottom, a.right, a.area) ==
           std::tie(b.top, b.left, b.bottom, b.right, b.area);
}

// Sizes around the 16-pixel vector steps and the 64-pixel bit words.
class LabellingMatchesFloodFill : public testing::TestWithParam<std::tuple<long, long>> {};

TEST_P(LabellingMatchesFloodFill, OnRandomBlobs) {
    const auto [rows, cols] = GetParam();
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        const GrayImage gray = blob_page(rows, cols, seed);
        // Ink 0, paper 200, no noise: the threshold is 200 - 0.35 * 200 = 130.
        const InkThreshold threshold(test::known_levels(0, 200), rows, cols);
        std::vector<unsigned char> row(static_cast<std::size_t>(cols));
        threshold.fill_row(0, row.data());
        ASSERT_EQ(row[0], 130);
        const std::vector<InkComponent> found = ink_components(gray, threshold);
        const std::vector<InkComponent> expected = flood_fill(gray, 130);
        ASSERT_EQ(found.size(), expected.size()) << "seed " << seed;
        for (std::size_t i = 0; i < found.size(); ++i) {
            ASSERT_TRUE(same(found[i], expected[i])) << "component " << i << " seed " << seed;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LabellingMatchesFloodFill,
                         testing::Values(std::make_tuple(1L, 1L), std::make_tuple(1L, 200L),
                                         std::make_tuple(37L, 1L), std::make_tuple(31L, 63L),
                                         std::make_tuple(40L, 64L), std::make_tuple(29L, 65L),
                                         std::make_tuple(50L, 129L), std::make_tuple(64L, 207L)));

TEST(InkComponents, JoinsDiagonalNeighboursAndRunsAcrossWords) {
    GrayImage gray = test::filled_binary(4, 140, 255);
    // A staircase of single pixels: one component through 8-connectivity.
    for (long k = 0; k < 4; ++k) gray[k][10 + k] = 0;
    // A run across the bit words at 64 and 128.
    for (long c = 60; c < 131; ++c) gray[2][c] = 0;
    // A run to the last column.
    for (long c = 135; c < 140; ++c) gray[0][c] = 0;
    const InkThreshold threshold(test::known_levels(0, 255), 4, 140);
    const std::vector<InkComponent> found = ink_components(gray, threshold);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].left, 10);
    EXPECT_EQ(found[0].right, 13);
    EXPECT_EQ(found[0].height(), 4);
    EXPECT_EQ(found[0].area, 4);
    EXPECT_EQ(found[1].left, 135);
    EXPECT_EQ(found[1].right, 139);
    EXPECT_EQ(found[2].left, 60);
    EXPECT_EQ(found[2].right, 130);
    EXPECT_EQ(found[2].area, 71);
}

TEST(InkComponents, NothingOnPaperWithoutContrast) {
    // Paper no brighter than the ink: nothing is ink, however dark the pixels.
    const GrayImage gray = test::filled_binary(20, 30, 10);
    const InkThreshold threshold(test::known_levels(100, 104), 20, 30);
    EXPECT_FALSE(threshold.any_contrast());
    EXPECT_TRUE(ink_components(gray, threshold).empty());
}

// A page of paper 230 whose lower right quarter lies in shadow at gray 51, with ink 20 text in
// both parts, and its paper map.
struct ShadowedPage {
    GrayImage gray;
    Levels levels;
};

ShadowedPage shadowed_page() {
    ShadowedPage page;
    const long rows = 256, cols = 256, tile = 32;
    page.gray = test::filled_binary(rows, cols, 230);
    for (long r = 128; r < rows; ++r) {
        for (long c = 128; c < cols; ++c) page.gray[r][c] = 51;
    }
    page.levels = test::known_levels(20, 230);
    page.levels.map.tile = tile;
    page.levels.map.tile_rows = rows / tile;
    page.levels.map.tile_cols = cols / tile;
    for (long tr = 0; tr < rows / tile; ++tr) {
        for (long tc = 0; tc < cols / tile; ++tc) {
            page.levels.map.paper.push_back(tr >= 4 && tc >= 4 ? 51 : 230);
        }
    }
    // A 10 x 6 mark in each part: gray 20 on the paper, gray 5 in the shadow.
    for (long r = 40; r < 50; ++r) {
        for (long c = 40; c < 46; ++c) page.gray[r][c] = 20;
    }
    for (long r = 200; r < 210; ++r) {
        for (long c = 200; c < 206; ++c) page.gray[r][c] = 5;
    }
    return page;
}

TEST(InkThreshold, ShadowIsPaperAndTextInItIsInk) {
    const ShadowedPage page = shadowed_page();
    const InkThreshold threshold(page.levels, 256, 256);
    const std::vector<InkComponent> found = ink_components(page.gray, threshold);
    // The shadow itself (gray 51, far below the page's paper 230) is not ink; the two marks
    // are, each on its own.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].top, 40);
    EXPECT_EQ(found[0].area, 60);
    EXPECT_EQ(found[1].top, 200);
    EXPECT_EQ(found[1].area, 60);
    // With the page's paper level everywhere, the shadow would be one big ink area.
    const InkThreshold flat(test::known_levels(20, 230), 256, 256);
    const std::vector<InkComponent> flat_found = ink_components(page.gray, flat);
    EXPECT_TRUE(std::any_of(flat_found.begin(), flat_found.end(),
                            [](const InkComponent& c) { return c.area >= 128 * 128; }));
}

TEST(InkThreshold, TakesTheDarkerSurroundingTileAtEveryScale) {
    Levels levels = test::known_levels(0, 200);
    levels.map.tile = 16;
    levels.map.tile_rows = 2;
    levels.map.tile_cols = 3;
    // Thresholds 130, 65, 130 on the first tile row; 130, 130, 104 on the second.
    levels.map.paper = {200, 100, 200, 200, 200, 160};
    for (long scale : {1L, 2L, 4L}) {
        const InkThreshold threshold(levels, 32, 48, scale);
        const long cols = 48 / scale;
        std::vector<unsigned char> row(static_cast<std::size_t>(cols));
        for (long r = 0; r < 32 / scale; ++r) {
            threshold.fill_row(r, row.data());
            const double y = scale * (r + 0.5) - 0.5;  // page position of the row
            for (long c = 0; c < cols; ++c) {
                const double x = scale * (c + 0.5) - 0.5;
                // Tile centres at 7.5, 23.5 and 39.5 across, 7.5 and 23.5 down.
                const int tc0 = std::clamp(static_cast<int>(std::floor((x - 7.5) / 16)), 0, 2);
                const int tc1 = std::clamp(static_cast<int>(std::floor((x - 7.5) / 16)) + 1, 0, 2);
                const int tr0 = std::clamp(static_cast<int>(std::floor((y - 7.5) / 16)), 0, 1);
                const int tr1 = std::clamp(static_cast<int>(std::floor((y - 7.5) / 16)) + 1, 0, 1);
                const int thresholds[2][3] = {{130, 65, 130}, {130, 130, 104}};
                const int expected = std::min({thresholds[tr0][tc0], thresholds[tr0][tc1],
                                               thresholds[tr1][tc0], thresholds[tr1][tc1]});
                ASSERT_EQ(row[static_cast<std::size_t>(c)], expected)
                    << "scale " << scale << " row " << r << " column " << c;
            }
        }
    }
}

TEST(Halve, IsTheMeanOfEachBlock) {
    for (const auto& [rows, cols] : {std::make_pair(1L, 1L), std::make_pair(3L, 33L),
                                     std::make_pair(8L, 64L), std::make_pair(7L, 97L)}) {
        const GrayImage gray = blob_page(rows, cols, 7u);
        const GrayImage half = halve(gray);
        ASSERT_EQ(half.nr(), (rows + 1) / 2);
        ASSERT_EQ(half.nc(), (cols + 1) / 2);
        for (long r = 0; r < half.nr(); ++r) {
            for (long c = 0; c < half.nc(); ++c) {
                const long r1 = std::min(2 * r + 1, rows - 1), c1 = std::min(2 * c + 1, cols - 1);
                const int left = (gray[2 * r][2 * c] + gray[r1][2 * c] + 1) / 2;
                const int right = (gray[2 * r][c1] + gray[r1][c1] + 1) / 2;
                ASSERT_EQ(half[r][c], (left + right + 1) / 2)
                    << rows << "x" << cols << " at " << r << "," << c;
            }
        }
    }
}

}  // namespace
}  // namespace velmora::assess
