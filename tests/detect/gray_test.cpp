// Gray conversion (plain channel mean, truncated) and the strict binary threshold.
#include <gtest/gtest.h>

#include "detect/gray.h"
#include "test_images.h"

namespace velmora {
namespace {

// Runs to_gray and binarize_by_gray on one-pixel images for the arithmetic, and on small or empty
// images for the shape. The two parameterized suites build a solid image from a table row's
// channels and compare pixel [0][0]. The plain tests check that dimensions and pixel positions
// survive.
struct GrayCase {
    unsigned char red, green, blue, gray;
};

class GrayRule : public testing::TestWithParam<GrayCase> {};

TEST_P(GrayRule, IsTheTruncatedMeanOfTheChannels) {
    const GrayCase& k = GetParam();
    const GrayImage gray = to_gray(test::solid_image(1, 1, k.red, k.green, k.blue));
    EXPECT_EQ(gray[0][0], k.gray);
}

// Sums that three does not divide tell truncation from rounding: 255 + 255 + 254 = 764, a mean of
// 254.67, must give 254. A weighted gray formula would fail the three rows with a single 100.
INSTANTIATE_TEST_SUITE_P(Cases, GrayRule,
                         testing::Values(GrayCase{0, 0, 2, 0}, GrayCase{255, 255, 254, 254},
                                         GrayCase{10, 20, 31, 20}, GrayCase{100, 0, 0, 33},
                                         GrayCase{0, 100, 0, 33}, GrayCase{0, 0, 100, 33},
                                         GrayCase{255, 255, 255, 255}, GrayCase{49, 50, 50, 49}));

TEST(ToGray, KeepsSizeAndPositions) {
    ColorImage image = test::gray_level_image(2, 3, 7);
    test::set_gray(image, 1, 2, 200);
    const GrayImage gray = to_gray(image);
    ASSERT_EQ(gray.nr(), 2);
    ASSERT_EQ(gray.nc(), 3);
    EXPECT_EQ(gray[1][2], 200);
    EXPECT_EQ(gray[0][2], 7);
}

// One zero dimension must not clear the other: 0 rows by 5 columns still reports 5 columns.
TEST(GrayOperations, EmptyImagesStayEmpty) {
    const ColorImage empty = test::gray_level_image(0, 5, 0);
    EXPECT_EQ(to_gray(empty).nc(), 5);
    EXPECT_EQ(to_gray(empty).size(), 0u);
    const GrayImage binary = binarize_by_gray(test::gray_level_image(3, 0, 0), 50, 255, 0);
    EXPECT_EQ(binary.nr(), 3);
    EXPECT_EQ(binary.size(), 0u);
}

struct ThresholdCase {
    unsigned char red, green, blue, threshold;
    bool below;
};

class Threshold : public testing::TestWithParam<ThresholdCase> {};

TEST_P(Threshold, IsStrictLessThanOnTheGrayValue) {
    const ThresholdCase& k = GetParam();
    const GrayImage binary =
        binarize_by_gray(test::solid_image(1, 1, k.red, k.green, k.blue), k.threshold, 11, 22);
    EXPECT_EQ(binary[0][0], k.below ? 11 : 22);
}

// With a truncated mean, gray < t is the same as sum < 3t, so threshold 251 splits at 753. No gray
// is below 0, not even black.
INSTANTIATE_TEST_SUITE_P(
    Cases, Threshold,
    testing::Values(ThresholdCase{49, 50, 50, 50, true},       // sum 149, gray 49
                    ThresholdCase{50, 50, 50, 50, false},      // gray 50 equals the threshold
                    ThresholdCase{250, 251, 251, 251, true},   // sum 752, gray 250
                    ThresholdCase{255, 255, 243, 251, false},  // sum 753, gray 251
                    ThresholdCase{255, 255, 255, 251, false}, ThresholdCase{0, 0, 0, 0, false},
                    ThresholdCase{255, 255, 255, 0, false}));

}  // namespace
}  // namespace velmora
