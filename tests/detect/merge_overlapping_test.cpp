// First-fit greedy merge over inclusive rectangles.
#include "detect/merge_overlapping.h"

#include <gtest/gtest.h>

#include "test_images.h"

namespace velmora {
namespace {

using test::rect;

// Passes rectangle lists to merge_overlapping and compares the whole returned list, so the order
// of the regions counts as much as their coordinates. Each row carries its input, the expected
// regions and a name. The generator at the end turns that name into the test's suffix, so names
// must be unique and valid in a test name.
struct MergeCase {
    const char* name;
    RectList input;
    RectList expected;
};

class Merge : public testing::TestWithParam<MergeCase> {};

TEST_P(Merge, GivesTheExpectedRegions) {
    EXPECT_EQ(merge_overlapping(GetParam().input), GetParam().expected);
}

// Sharing edge 20 is contact, while edges 20 and 21 stay apart. In joins_only_the_first_it_touches
// the third rectangle meets both others at corners but goes into the first, whose hull then
// touches the second without absorbing it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Merge,
    testing::Values(
        MergeCase{"empty", {}, {}}, MergeCase{"single", {rect(3, 4, 5, 6)}, {rect(3, 4, 5, 6)}},
        MergeCase{"shared_column", {rect(0, 0, 20, 20), rect(20, 0, 40, 20)}, {rect(0, 0, 40, 20)}},
        MergeCase{
            "shared_corner", {rect(0, 0, 20, 20), rect(20, 20, 40, 40)}, {rect(0, 0, 40, 40)}},
        MergeCase{"side_by_side",
                  {rect(0, 0, 20, 20), rect(21, 0, 41, 20)},
                  {rect(0, 0, 20, 20), rect(21, 0, 41, 20)}},
        MergeCase{"l_shape_fills_the_hull",
                  {rect(0, 0, 20, 20), rect(20, 0, 40, 20), rect(0, 20, 20, 40)},
                  {rect(0, 0, 40, 40)}},
        MergeCase{"joins_only_the_first_it_touches",
                  {rect(0, 0, 20, 20), rect(40, 0, 60, 20), rect(20, 20, 40, 40)},
                  {rect(0, 0, 40, 40), rect(40, 0, 60, 20)}},
        MergeCase{"equal", {rect(1, 1, 9, 9), rect(1, 1, 9, 9)}, {rect(1, 1, 9, 9)}},
        // A grown region is not compared with later regions again, and keeps its place.
        MergeCase{"grown_region_keeps_its_place",
                  {rect(0, 0, 10, 10), rect(30, 0, 40, 10), rect(10, 0, 30, 10)},
                  {rect(0, 0, 30, 10), rect(30, 0, 40, 10)}}),
    [](const testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora
