// Isolated extreme pixels: the middle range, the neighbour test, borders and order.
#include "detect/find_impulse_noise.h"

#include <gtest/gtest.h>

#include "test_images.h"

namespace velmora {
namespace {

using test::rect;

// The centre is the one pixel with eight neighbours, hence the one candidate; the default ring of
// 128 is a middle value and does not veto it.
ColorImage three_by_three(unsigned char centre, unsigned char ring = 128) {
    ColorImage image = test::gray_level_image(3, 3, ring);
    test::set_gray(image, 1, 1, centre);
    return image;
}

class ExtremeCentre : public testing::TestWithParam<int> {};
TEST_P(ExtremeCentre, IsReportedAsItsThreeByThreeSquare) {
    EXPECT_EQ(find_impulse_noise(three_by_three(GetParam())), RectList{rect(0, 0, 2, 2)});
}
// 29 and 226 are the extremes closest to the middle range, so a bound shifted by one fails here or
// in the MiddleCentre cases at 30 and 225.
INSTANTIATE_TEST_SUITE_P(Values, ExtremeCentre, testing::Values(0, 29, 226, 255));

class MiddleCentre : public testing::TestWithParam<int> {};
TEST_P(MiddleCentre, IsNotReported) {
    EXPECT_TRUE(find_impulse_noise(three_by_three(GetParam())).empty());
}
INSTANTIATE_TEST_SUITE_P(Values, MiddleCentre, testing::Values(30, 128, 225));

struct NeighbourCase {
    long r, c;
    unsigned char value;
    bool reported;
};

class OneNeighbour : public testing::TestWithParam<NeighbourCase> {};
TEST_P(OneNeighbour, AnyExtremeNeighbourVetoes) {
    const NeighbourCase& k = GetParam();
    // A black centre is reported on its own, so the outcome depends on the one neighbour changed
    // below.
    ColorImage image = three_by_three(0);
    test::set_gray(image, k.r, k.c, k.value);
    EXPECT_EQ(find_impulse_noise(image).size(), k.reported ? 1u : 0u);
}
// The first eight cases put an extreme at each neighbour position once, dark or bright; the last
// two use 30 and 225, the ends of the middle range, which must not veto.
INSTANTIATE_TEST_SUITE_P(
    Positions, OneNeighbour,
    testing::Values(NeighbourCase{0, 0, 29, false}, NeighbourCase{0, 1, 226, false},
                    NeighbourCase{0, 2, 0, false}, NeighbourCase{1, 0, 255, false},
                    NeighbourCase{1, 2, 29, false}, NeighbourCase{2, 0, 226, false},
                    NeighbourCase{2, 1, 0, false}, NeighbourCase{2, 2, 29, false},
                    NeighbourCase{2, 2, 30, true}, NeighbourCase{0, 0, 225, true}));

TEST(FindImpulseNoise, TooSmallImagesGiveNothing) {
    // With fewer than three rows or columns no pixel has all eight neighbours, so even black
    // images give nothing.
    for (auto [rows, cols] : {std::pair{0L, 0L}, {2L, 5L}, {5L, 2L}, {0L, 9L}}) {
        ColorImage image = test::gray_level_image(rows, cols, 0);
        EXPECT_TRUE(find_impulse_noise(image).empty()) << rows << " x " << cols;
    }
}

TEST(FindImpulseNoise, UniformImagesGiveNothing) {
    // On the black image each interior pixel is extreme but its neighbours veto it; on the gray
    // one no pixel is extreme.
    EXPECT_TRUE(find_impulse_noise(test::gray_level_image(6, 6, 0)).empty());
    EXPECT_TRUE(find_impulse_noise(test::gray_level_image(6, 6, 128)).empty());
}

TEST(FindImpulseNoise, AdjacentExtremesVetoEachOther) {
    ColorImage image = test::gray_level_image(5, 6, 128);
    test::set_gray(image, 2, 2, 0);
    test::set_gray(image, 2, 3, 255);
    EXPECT_TRUE(find_impulse_noise(image).empty());
}

TEST(FindImpulseNoise, BorderPixelsAreNeverCandidates) {
    ColorImage image = test::gray_level_image(5, 5, 128);
    for (auto [r, c] : {std::pair{0L, 2L}, {4L, 2L}, {2L, 0L}, {2L, 4L}, {0L, 0L}}) {
        test::set_gray(image, r, c, 0);
    }
    EXPECT_TRUE(find_impulse_noise(image).empty());
}

TEST(FindImpulseNoise, OverlappingSquaresAreBothReportedInScanOrder) {
    ColorImage image = test::gray_level_image(5, 7, 128);
    test::set_gray(image, 2, 2, 0);
    test::set_gray(image, 2, 4, 0);
    EXPECT_EQ(find_impulse_noise(image), (RectList{rect(1, 1, 3, 3), rect(3, 1, 5, 3)}));
}

TEST(FindImpulseNoise, UpperRowsComeFirstWhateverTheColumn) {
    ColorImage image = test::gray_level_image(9, 9, 100);
    // This speck is painted first and lies furthest left, yet comes last in the result because the
    // scan finishes a row before moving down.
    test::set_gray(image, 6, 1, 255);
    test::set_gray(image, 2, 7, 0);
    test::set_gray(image, 2, 3, 0);
    EXPECT_EQ(find_impulse_noise(image),
              (RectList{rect(2, 1, 4, 3), rect(6, 1, 8, 3), rect(0, 5, 2, 7)}));
}

TEST(FindImpulseNoise, JudgesTheGrayMeanNotOneChannel) {
    // Red 255 alone averages to 85, a middle value; (90, 0, 0) averages to 30, also middle.
    ColorImage image = test::gray_level_image(3, 3, 128);
    // The arguments run blue, green, red, so this pixel is pure red: 255 / 3 = 85.
    image[1][1] = dlib::bgr_pixel(0, 0, 255);
    EXPECT_TRUE(find_impulse_noise(image).empty());
    image[1][1] = dlib::bgr_pixel(0, 0, 87);  // gray 29
    EXPECT_EQ(find_impulse_noise(image).size(), 1u);
}

}  // namespace
}  // namespace velmora
