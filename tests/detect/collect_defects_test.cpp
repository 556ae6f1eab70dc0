// Which detectors each mode runs, their order, and the groups they give.
#include "detect/collect_defects.h"

#include <gtest/gtest.h>

#include "test_images.h"

namespace velmora {
namespace {

using test::rect;

// Lists the tags in group order, so one comparison checks both which detectors reported and in
// what sequence. Each group must also hold a rectangle, because a detector without findings adds
// no group.
std::vector<std::int32_t> tags(const std::vector<DefectGroup>& groups) {
    std::vector<std::int32_t> out;
    for (const auto& g : groups) {
        EXPECT_FALSE(g.rects.empty());
        out.push_back(g.tag);
    }
    return out;
}

// Blurred dim paper (gray 60) with one speck, a dark corner block and a bright block.
ColorImage page_with_every_defect() {
    ColorImage image = test::gray_level_image(300, 300, 60);
    // Every pixel of the dark corner block and of the bright one has an extreme neighbour, so
    // neither yields impulse noise and mode 1 sees only the speck at row 50, column 50.
    test::fill_gray(image, 0, 0, 19, 19, 0);
    test::fill_gray(image, 100, 100, 109, 109, 255);
    test::set_gray(image, 50, 50, 255);
    return image;
}

TEST(CollectDefects, ModesOutsideOneToFourAndAtMostHundredRunNothing) {
    const ColorImage image = page_with_every_defect();
    for (std::int32_t mode : {0, -1, 5, 50, 100}) {
        EXPECT_TRUE(collect_defects(image, mode).empty()) << mode;
    }
}

TEST(CollectDefects, SingleModesRunOneDetector) {
    const ColorImage image = page_with_every_defect();
    EXPECT_EQ(tags(collect_defects(image, 1)), std::vector<std::int32_t>{1});
    // The tag is not the mode number here: mode 2 reports tag 0.
    EXPECT_EQ(tags(collect_defects(image, 2)), std::vector<std::int32_t>{0});
    EXPECT_EQ(tags(collect_defects(image, 3)), std::vector<std::int32_t>{3});
    EXPECT_EQ(tags(collect_defects(image, 4)), std::vector<std::int32_t>{4});
}

TEST(CollectDefects, AboveHundredRunsAllFourInFixedOrder) {
    const ColorImage image = page_with_every_defect();
    for (std::int32_t mode : {101, 1000, 2147483647}) {
        const auto groups = collect_defects(image, mode);
        // The extra parentheses keep the macro from splitting its argument at the commas inside
        // the braces.
        EXPECT_EQ(tags(groups), (std::vector<std::int32_t>{1, 0, 3, 4}));
        EXPECT_EQ(groups[0].rects, RectList{rect(49, 49, 51, 51)});
        EXPECT_EQ(groups[2].rects, RectList{rect(0, 0, 300, 300)});
    }
}

TEST(CollectDefects, DetectorsThatFindNothingAddNoGroup) {
    ColorImage image = test::gray_level_image(300, 300, 60);
    test::fill_gray(image, 100, 100, 109, 109, 255);
    EXPECT_EQ(tags(collect_defects(image, 101)), (std::vector<std::int32_t>{3, 4}));
    EXPECT_TRUE(collect_defects(image, 1).empty());
}

TEST(CollectDefects, BlurRectangleReachesOnePastTheImage) {
    // 480 rows by 640 columns tells the axes apart: the rectangle gives x before y, and 640 and
    // 480 are the sizes themselves, one more than the last indices 639 and 479.
    const auto groups = collect_defects(test::gray_level_image(480, 640, 10), 3);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].rects, RectList{rect(0, 0, 640, 480)});
}

TEST(CollectDefects, GroupsKeepTheirDetectorsOrderAndNumber) {
    ColorImage image = test::gray_level_image(60, 60, 128);
    // Overlapping and adjacent-looking specks stay separate and in scan order.
    test::set_gray(image, 2, 2, 0);
    test::set_gray(image, 2, 4, 0);
    test::set_gray(image, 40, 10, 255);
    const auto groups = collect_defects(image, 1);
    ASSERT_EQ(groups.size(), 1u);
    // The speck at row 40, column 10 becomes rect(9, 39, 11, 41), column first.
    EXPECT_EQ(groups[0].rects, (RectList{rect(1, 1, 3, 3), rect(3, 1, 5, 3), rect(9, 39, 11, 41)}));
}

}  // namespace
}  // namespace velmora
