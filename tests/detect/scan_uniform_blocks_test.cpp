// The block grid: strict bounds, the one-past rectangle, early exit and scan order.
#include "detect/scan_uniform_blocks.h"

#include <gtest/gtest.h>

#include "test_images.h"

namespace velmora {
namespace {

using test::filled_binary;
using test::rect;

// The member last is compared only when count is above zero, so cases that expect no blocks leave
// it as {}.
struct GridCase {
    long rows, cols;
    std::uint64_t block;
    std::size_t count;
    dlib::rectangle last;
};

class FullGrid : public testing::TestWithParam<GridCase> {};

// Each axis holds (size - 1) / block origins in whole numbers, because a block must end before the
// last row or column. For 100 pixels and block 20 that is 99 / 20 = 4, so 16 blocks; one more
// pixel gives 5 per axis and 25 blocks.
TEST_P(FullGrid, ExaminesOnlyBlocksEndingBeforeTheLastRowAndColumn) {
    const GridCase& k = GetParam();
    const RectList blocks = scan_uniform_blocks(filled_binary(k.rows, k.cols, 255), k.block);
    ASSERT_EQ(blocks.size(), k.count);
    if (k.count > 0) {
        EXPECT_EQ(blocks.back(), k.last);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FullGrid,
                         testing::Values(GridCase{21, 21, 20, 1, rect(0, 0, 20, 20)},
                                         GridCase{20, 20, 20, 0, {}},
                                         GridCase{100, 100, 20, 16, rect(60, 60, 80, 80)},
                                         GridCase{100, 100, 10, 81, rect(80, 80, 90, 90)},
                                         GridCase{101, 101, 20, 25, rect(80, 80, 100, 100)},
                                         GridCase{1000, 15, 20, 0, {}},
                                         GridCase{1000, 15, 10, 99, rect(0, 980, 10, 990)},
                                         GridCase{0, 0, 10, 0, {}},
                                         GridCase{11, 11, 10, 1, rect(0, 0, 10, 10)},
                                         GridCase{5, 5, 1, 16, rect(3, 3, 4, 4)}));

TEST(ScanUniformBlocks, AnyNonZeroValueCountsAsSet) {
    EXPECT_EQ(scan_uniform_blocks(filled_binary(11, 11, 1), 10).size(), 1u);
}

TEST(ScanUniformBlocks, OneZeroInsideTheTestedSquareRemovesOnlyThatBlock) {
    // Offsets 0 and 19 are the first and last tested lines of a 20-pixel block, so the four
    // corners catch a scan that starts late or stops early.
    for (auto [i, j] : {std::pair{0L, 0L}, {19L, 19L}, {0L, 19L}, {19L, 0L}, {7L, 13L}}) {
        GrayImage image = filled_binary(61, 61, 255);
        image[20 + i][40 + j] = 0;  // inside the block with origin row 20, column 40
        const RectList blocks = scan_uniform_blocks(image, 20);
        // A 61-pixel side gives 3 origins, hence 9 blocks less the spoiled one. The loop below
        // then proves that the right one is missing.
        ASSERT_EQ(blocks.size(), 8u);
        for (const auto& b : blocks) EXPECT_NE(b, rect(40, 20, 60, 40));
    }
}

TEST(ScanUniformBlocks, ZeroOnTheRectanglesOwnEdgeLineKeepsTheBlock) {
    // 21 pixels is the smallest side that yields a block of 20. The tested square covers 0..19,
    // while the rectangle's right and bottom coordinates are 20.
    GrayImage image = filled_binary(21, 21, 255);
    image[20][5] = 0;  // bottom row of the rectangle, outside the tested square
    image[5][20] = 0;  // right column
    EXPECT_EQ(scan_uniform_blocks(image, 20), RectList{rect(0, 0, 20, 20)});
}

TEST(ScanUniformBlocks, RectanglesComeInScanOrder) {
    GrayImage image = filled_binary(31, 31, 0);
    auto set_block = [&](long top, long left) {
        for (long r = top; r < top + 10; ++r) {
            for (long c = left; c < left + 10; ++c) image[r][c] = 255;
        }
    };
    // Painted out of order on purpose: the expected list runs by row, then by column, whatever the
    // painting order.
    set_block(10, 20);
    set_block(0, 10);
    set_block(10, 0);
    EXPECT_EQ(scan_uniform_blocks(image, 10),
              (RectList{rect(10, 0, 20, 10), rect(0, 10, 10, 20), rect(20, 10, 30, 20)}));
}

TEST(ScanUniformBlocks, ZeroBlockSizeIsHarmless) {
    EXPECT_TRUE(scan_uniform_blocks(filled_binary(5, 5, 255), 0).empty());
}

}  // namespace
}  // namespace velmora
