// Dark and bright regions end to end: threshold, grid alignment and merge.
#include "detect/region_detectors.h"

#include <gtest/gtest.h>

#include "test_images.h"

namespace velmora {
namespace {

using test::rect;

// Runs both detectors on synthetic images and compares complete region lists. Dark blocks lie on a
// grid of 20 pixels and bright ones on a grid of 10, and touching blocks are joined, so expected
// edges are multiples of the grid step. Images just above and below a limit pin down the size and
// threshold rules.
TEST(RegionDetectors, SolidImagesNearTheBlockSize) {
    EXPECT_EQ(find_dark_regions(test::gray_level_image(21, 21, 0)), RectList{rect(0, 0, 20, 20)});
    EXPECT_TRUE(find_bright_regions(test::gray_level_image(21, 21, 0)).empty());
    // Pixels 0 to 19 would fill a block, but the rectangle's inclusive edge at 20 must also lie in
    // the image.
    EXPECT_TRUE(find_dark_regions(test::gray_level_image(20, 20, 0)).empty());
    EXPECT_TRUE(find_bright_regions(test::gray_level_image(10, 10, 255)).empty());
    EXPECT_EQ(find_bright_regions(test::gray_level_image(11, 11, 255)),
              RectList{rect(0, 0, 10, 10)});
}

TEST(RegionDetectors, LargeSolidImagesMergeIntoOneRegionShortOfTheLastRowAndColumn) {
    // The last dark block starts at 60 and ends at 80, as one from 80 would need index 100.
    EXPECT_EQ(find_dark_regions(test::gray_level_image(100, 100, 0)), RectList{rect(0, 0, 80, 80)});
    const ColorImage white = test::gray_level_image(100, 100, 255);
    EXPECT_EQ(find_bright_regions(white), RectList{rect(0, 0, 90, 90)});
    EXPECT_TRUE(find_dark_regions(white).empty());
}

TEST(RegionDetectors, OnlyWholeGridBlocksInsideTheAreaCount) {
    ColorImage image = test::gray_level_image(100, 100, 255);
    test::fill_gray(image, 5, 5, 44, 44, 0);
    // Only the block from 20 to 39 is wholly black; its neighbours reach past 5 or 44 into white.
    EXPECT_EQ(find_dark_regions(image), RectList{rect(20, 20, 40, 40)});
}

TEST(RegionDetectors, DarkThresholdIsOnTheChannelSum) {
    ColorImage image = test::gray_level_image(21, 21, 0);
    // Pixel 19, 19 is the block's last; its sum of 150 alone rejects the block.
    test::set_gray(image, 19, 19, 50);
    EXPECT_TRUE(find_dark_regions(image).empty());
    image = test::gray_level_image(21, 21, 0);
    test::set_gray(image, 20, 20, 50);  // on the rectangle's edge line, outside the tested block
    EXPECT_EQ(find_dark_regions(image), RectList{rect(0, 0, 20, 20)});
    image[19][19] = dlib::bgr_pixel(50, 50, 49);  // sum 149: still dark
    EXPECT_EQ(find_dark_regions(image), RectList{rect(0, 0, 20, 20)});
}

TEST(RegionDetectors, BrightThresholdIsOnTheChannelSum) {
    EXPECT_TRUE(find_bright_regions(test::gray_level_image(11, 11, 250)).empty());
    EXPECT_EQ(find_bright_regions(test::gray_level_image(11, 11, 251)),
              RectList{rect(0, 0, 10, 10)});
    // The sum is 753, as for gray 251, though one channel is lower; 752 fails below.
    EXPECT_EQ(find_bright_regions(test::solid_image(11, 11, 255, 255, 243)),
              RectList{rect(0, 0, 10, 10)});
    EXPECT_TRUE(find_bright_regions(test::solid_image(11, 11, 255, 255, 242)).empty());
}

TEST(RegionDetectors, SeparateAreasComeInTheScanOrderOfTheirFirstBlock) {
    ColorImage image = test::gray_level_image(100, 100, 255);
    test::fill_gray(image, 0, 60, 40, 99, 0);
    test::fill_gray(image, 60, 0, 99, 40, 0);
    // Blocks are scanned row by row, so the region at top 0 precedes the one at left 0.
    EXPECT_EQ(find_dark_regions(image), (RectList{rect(60, 0, 80, 40), rect(0, 60, 40, 80)}));
}

}  // namespace
}  // namespace velmora
