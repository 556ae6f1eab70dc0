// The photometric levels against pages of known truth: paper and ink levels, the paper's noise,
// the tile map and the background around a photographed page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "assess/page_measures.h"
#include "assess/tiles.h"
#include "assess_pages.h"

namespace {

using namespace velmora::assess;
using namespace velmora::test;

TEST(Percentile, NearestRankOfTheHistogram) {
    Histogram h{};
    h[10] = 1, h[20] = 2, h[30] = 1;  // 10 20 20 30
    EXPECT_EQ(percentile(h, 0, 4), 10);
    EXPECT_EQ(percentile(h, 1, 4), 10);
    EXPECT_EQ(percentile(h, 1, 2), 20);
    EXPECT_EQ(percentile(h, 3, 4), 20);
    EXPECT_EQ(percentile(h, 4, 4), 30);
    EXPECT_EQ(percentile(Histogram{}, 1, 2), 0);
}

TEST(CellMeans, TruncatedMeansWithPartialCellsOverTheirOwnPixels) {
    GrayImage page = plain_page(6, 7, 10);
    page[0][0] = 25;              // cell (0, 0): (15 * 10 + 25) / 16 = 10.9 -> 10
    fill(page, 4, 4, 5, 6, 200);  // the corner cell holds 2 x 3 pixels, all 200
    page[5][0] = 70;              // cell (1, 0): 2 x 4 pixels, (7 * 10 + 70) / 8 = 17.5 -> 17
    const GrayImage cells = cell_means(page);
    ASSERT_EQ(cells.nr(), 2);
    ASSERT_EQ(cells.nc(), 2);
    EXPECT_EQ(cells[0][0], 10);
    EXPECT_EQ(cells[0][1], 10);
    EXPECT_EQ(cells[1][0], 17);
    EXPECT_EQ(cells[1][1], 200);
}

// The 16-column steps and the column sums of the partial cells against the plain definition.
TEST(CellMeans, EveryCellIsTheTruncatedMeanOfItsPixels) {
    for (const auto& [rows, cols] : {std::pair<long, long>{37, 70}, {8, 64}, {5, 17}, {1, 1}}) {
        GrayImage page = plain_page(rows, cols, 0);
        Numbers numbers(static_cast<std::uint64_t>(rows * 1000 + cols));
        for (long r = 0; r < rows; ++r) {
            for (long c = 0; c < cols; ++c)
                page[r][c] = static_cast<unsigned char>(256 * numbers.uniform());
        }
        const GrayImage cells = cell_means(page);
        for (long cr = 0; cr < cells.nr(); ++cr) {
            for (long cc = 0; cc < cells.nc(); ++cc) {
                long sum = 0, n = 0;
                for (long r = 4 * cr; r < std::min(rows, 4 * cr + 4); ++r) {
                    for (long c = 4 * cc; c < std::min(cols, 4 * cc + 4); ++c, ++n)
                        sum += page[r][c];
                }
                ASSERT_EQ(cells[cr][cc], sum / n)
                    << rows << "x" << cols << " cell " << cr << "," << cc;
            }
        }
    }
}

TEST(TileSide, NearA24thOfTheShorterSideWithinBounds) {
    EXPECT_EQ(tile_side(3000, 4000), 124);
    EXPECT_EQ(tile_side(3508, 2480), 104);
    EXPECT_EQ(tile_side(100, 100), 16);
    EXPECT_EQ(tile_side(40000, 40000), 128);
    EXPECT_EQ(tile_side(1, 100000) % cell_side, 0);
}

// A text page of known levels: the paper and noise within tolerance of the truth.
struct LevelCase {
    int paper, ink;
    double sigma;
};

TEST(EstimateLevels, PaperInkAndNoiseOfKnownPages) {
    const LevelCase cases[] = {{180, 50, 0.0},  {180, 50, 1.5}, {180, 50, 3.0},  {180, 50, 6.0},
                               {180, 50, 10.0}, {250, 20, 2.0}, {200, 120, 4.0}, {120, 30, 3.0}};
    for (const LevelCase& k : cases) {
        GrayImage page = plain_page(600, 800, static_cast<unsigned char>(k.paper));
        draw_text(page, 40, 40, 560, 760, 20, static_cast<unsigned char>(k.ink));
        add_noise(page, k.sigma, 7);
        const Levels levels = estimate_levels(page);
        SCOPED_TRACE(testing::Message()
                     << "paper " << k.paper << " ink " << k.ink << " sigma " << k.sigma);
        // Rounding to whole gray levels adds a uniform error of variance 1/12.
        const double truth = std::sqrt(k.sigma * k.sigma + (k.sigma > 0 ? 1.0 / 12.0 : 0.0));
        EXPECT_NEAR(levels.noise_sigma, truth, std::max(0.2, 0.1 * truth));
        EXPECT_NEAR(levels.paper, k.paper, 1.0 + k.sigma / 4.0);
        EXPECT_NEAR(levels.ink, k.ink, 1.0 + k.sigma);
        EXPECT_GT(levels.ink_fraction, 0.1f);
        EXPECT_LT(levels.ink_fraction, 0.5f);
        EXPECT_EQ(levels.cells.nr(), 150);
        EXPECT_EQ(levels.cells.nc(), 200);
    }
}

TEST(EstimateLevels, NoiseIgnoresAGradientAcrossThePaper) {
    GrayImage page = plain_page(400, 600, 0);
    for (long r = 0; r < 400; ++r) {
        for (long c = 0; c < 600; ++c) page[r][c] = static_cast<unsigned char>(120 + c / 6);
    }
    draw_text(page, 20, 20, 380, 580, 16, 30);
    add_noise(page, 4.0, 3);
    EXPECT_NEAR(estimate_levels(page).noise_sigma, 4.01, 0.4);
}

TEST(EstimateLevels, BlankAndEmptyPagesHaveNoInk) {
    GrayImage blank = plain_page(300, 300, 230);
    add_noise(blank, 2.0, 1);
    const Levels levels = estimate_levels(blank);
    EXPECT_NEAR(levels.paper, 230, 1.0);
    EXPECT_EQ(levels.ink, levels.paper);  // no contrast to speak of
    EXPECT_LT(levels.ink_fraction, 0.001f);

    const Levels none = estimate_levels(GrayImage());
    EXPECT_EQ(none.paper, 255.0f);
    EXPECT_EQ(none.noise_sigma, 0.0f);
    EXPECT_EQ(none.map.tile_rows, 0);
}

TEST(EstimateLevels, PaperMapFollowsAShadowAndMarksNoBackgroundOnAScan) {
    GrayImage page = plain_page(640, 640, 220);
    draw_text(page, 20, 20, 620, 620, 16, 40);
    shade(page, 0, 0, 319, 319, 0.5);  // the top-left quarter at 110
    const Levels levels = estimate_levels(page);
    const PaperMap& map = levels.map;
    ASSERT_EQ(map.tile, 28);
    EXPECT_EQ(map.paper.front(), 110);
    EXPECT_EQ(map.paper.back(), 220);
    for (unsigned char b : map.background) EXPECT_EQ(b, 0);
}

// A photographed page: paper 210 with text on a uniform dark table at 40, the page inside the
// frame on three sides and running off the right edge.
GrayImage photographed_page(long rows, long cols) {
    GrayImage page = plain_page(rows, cols, 40);
    fill(page, rows / 5, cols / 4, rows - rows / 5, cols - 1, 210);
    draw_text(page, rows / 5 + 30, cols / 4 + 30, rows - rows / 5 - 30, cols - 1, 14, 30);
    add_noise(page, 2.0, 5);
    return page;
}

TEST(EstimateLevels, BackgroundAroundAPhotographedPageIsNotPaper) {
    const GrayImage page = photographed_page(600, 800);
    const Levels levels = estimate_levels(page);
    EXPECT_NEAR(levels.paper, 210, 2.0);
    long marked = 0;
    for (std::size_t at = 0; at < levels.map.background.size(); ++at) {
        if (levels.map.background[at]) {
            ++marked;
            EXPECT_LT(levels.map.paper[at], 60);
        }
    }
    // The table covers 49 % of the image; the tiles across the page's edge are not uniform.
    EXPECT_GT(marked, static_cast<long>(levels.map.paper.size()) * 3 / 10);
}

}  // namespace
