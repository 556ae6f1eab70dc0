// In-place canvas enlargement: kept region, fill strips, refusal.
#include "canvas/extend_canvas.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "test_images.h"

namespace velmora {
namespace {

// Builds images whose pixels record their own position, enlarges them in place and reads each
// pixel back. Inside the old size a pixel must still name its row and column; outside it must be
// the fill colour. A refused enlargement must throw and leave the size and the sampled last pixel
// as they were.
ColorImage numbered(long rows, long cols) {
    ColorImage image;
    image.set_size(rows, cols);
    for (long r = 0; r < rows; ++r) {
        for (long c = 0; c < cols; ++c) {
            // The arguments are blue, green, red: the row goes to blue, the column to green, and
            // red stays at 100. This red differs from both fills, 0 and 255, so a kept pixel
            // cannot pass for an added one.
            image[r][c] =
                dlib::bgr_pixel(static_cast<unsigned char>(r), static_cast<unsigned char>(c), 100);
        }
    }
    return image;
}

struct GrowCase {
    long rows, cols, new_rows, new_cols;
    bool white;
};

class Grow : public testing::TestWithParam<GrowCase> {};

TEST_P(Grow, KeepsTheImageTopLeftAndFillsTheRest) {
    const GrowCase& k = GetParam();
    ColorImage image = numbered(k.rows, k.cols);
    // Columns come before rows here, the reverse of the case fields and of set_size.
    extend_canvas(image, k.new_cols, k.new_rows, k.white);
    ASSERT_EQ(image.nr(), k.new_rows);
    ASSERT_EQ(image.nc(), k.new_cols);
    const unsigned char fill = k.white ? 255 : 0;
    for (long r = 0; r < k.new_rows; ++r) {
        for (long c = 0; c < k.new_cols; ++c) {
            const dlib::bgr_pixel& p = image[r][c];
            if (r < k.rows && c < k.cols) {
                EXPECT_EQ(p.blue, r);
                EXPECT_EQ(p.green, c);
                EXPECT_EQ(p.red, 100);
            } else {
                EXPECT_EQ(p.red, fill);
                EXPECT_EQ(p.green, fill);
                EXPECT_EQ(p.blue, fill);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Grow,
                         testing::Values(GrowCase{3, 4, 3, 4, true},   // same size
                                         GrowCase{3, 4, 3, 9, true},   // columns only
                                         GrowCase{3, 4, 8, 4, false},  // rows only
                                         GrowCase{3, 4, 7, 6, false},  // both, corner too
                                         GrowCase{3, 4, 7, 6, true},
                                         GrowCase{0, 0, 2, 3, true},  // nothing kept
                                         GrowCase{0, 5, 2, 5, false}, GrowCase{4, 0, 4, 2, true}));

TEST(ExtendCanvas, SmallerSizeIsRefusedAndLeavesTheImage) {
    // These pairs are rows, then columns, against a 3 by 4 image. The first two grow one side
    // while shrinking the other, so growth in one direction must not excuse the loss.
    for (auto [new_rows, new_cols] : {std::pair{2L, 9L}, {9L, 3L}, {2L, 3L}}) {
        ColorImage image = numbered(3, 4);
        try {
            extend_canvas(image, new_cols, new_rows, true);
            FAIL() << "accepted " << new_rows << " x " << new_cols;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Width or height less then origin.");
        }
        EXPECT_EQ(image.nr(), 3);
        EXPECT_EQ(image.nc(), 4);
        // The last pixel carries its column, 3, in green, which shows the content survived along
        // with the size.
        EXPECT_EQ(image[2][3].green, 3);
    }
}

}  // namespace
}  // namespace velmora
