// Record layout and order of the block handed to the host.
#include "boundary/flatten_defects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "test_images.h"
#include "velmora_ocr_core.h"

namespace velmora {
namespace {

using test::rect;

// Copies record i out of the byte block, which holds the records back to back at 20 bytes each, so
// record 2 starts at byte 40. The stride is a literal, so a record of another size would be
// misread from record 1 on. There is no bounds check: i must be below block.count.
DefectRecord record_at(const DefectBlock& block, std::size_t i) {
    DefectRecord r;
    std::memcpy(&r, block.bytes.get() + 20 * i, sizeof r);
    return r;
}

TEST(FlattenDefects, NoGroupsGiveANonNullBlockOfNoRecords) {
    const DefectBlock block = flatten_defects({});
    EXPECT_EQ(block.count, 0u);
    EXPECT_NE(block.bytes, nullptr);
}

TEST(FlattenDefects, WidthAndHeightAreCoordinateDifferencesNotExtents) {
    // Width is right minus left, so columns 9 to 11 give 11 - 9 = 2, and the second rectangle
    // gives 60 - 20 = 40 by 60 - 40 = 20. Tag 1 stays kind 1, while tag 0 becomes kind 2.
    const DefectBlock block =
        flatten_defects({{1, {rect(9, 4, 11, 6)}}, {0, {rect(20, 40, 60, 60)}}});
    ASSERT_EQ(block.count, 2u);
    const DefectRecord noise = record_at(block, 0);
    EXPECT_EQ(noise.x, 9);
    EXPECT_EQ(noise.y, 4);
    EXPECT_EQ(noise.width, 2);
    EXPECT_EQ(noise.height, 2);
    EXPECT_EQ(noise.kind, 1);
    const DefectRecord dark = record_at(block, 1);
    EXPECT_EQ(dark.x, 20);
    EXPECT_EQ(dark.y, 40);
    EXPECT_EQ(dark.width, 40);
    EXPECT_EQ(dark.height, 20);
    EXPECT_EQ(dark.kind, 2);
}

TEST(FlattenDefects, FollowsGroupOrderThenRectangleOrderAndMapsTags) {
    // The tags are deliberately unsorted, so output ordered by tag or by position would fail the
    // two arrays below.
    const std::vector<DefectGroup> groups = {
        {4, {rect(0, 0, 10, 10), rect(30, 0, 40, 10)}},
        {1, {rect(5, 5, 7, 7)}},
        {3, {rect(0, 0, 640, 480)}},
        {0, {rect(0, 0, 20, 20), rect(40, 0, 60, 20), rect(0, 40, 20, 60)}},
    };
    const DefectBlock block = flatten_defects(groups);
    ASSERT_EQ(block.count, 7u);
    const std::int32_t kinds[] = {4, 4, 1, 3, 2, 2, 2};
    const std::int32_t xs[] = {0, 30, 5, 0, 0, 40, 0};
    for (std::size_t i = 0; i < block.count; ++i) {
        EXPECT_EQ(record_at(block, i).kind, kinds[i]) << i;
        EXPECT_EQ(record_at(block, i).x, xs[i]) << i;
    }
    EXPECT_EQ(record_at(block, 3).width, 640);
    EXPECT_EQ(record_at(block, 3).height, 480);
}

TEST(FlattenDefects, ImpulseFindsComeFirstAsThreeByThreeRectangles) {
    // Finds at (1, 1) and (1, 70) in row 1, (4, 63) in row 4, then a bright group.
    ImpulseList impulses;
    // A column is its word number times 64 plus the bit position: word 1 with bit 6 is 64 + 6 =
    // 70.
    impulses.hits = {std::uint64_t{1} << 1, std::uint64_t{1} << 6, std::uint64_t{1} << 63};
    impulses.words = {0, 1, 0};
    // The second number is the running end of the row's finds, not their count: row 1 owns hits 0
    // and 1, row 4 owns hit 2.
    impulses.rows = {{1, 2}, {4, 3}};
    impulses.count = 3;
    const DefectBlock block = flatten_defects(impulses, {{4, {rect(0, 0, 10, 10)}}});
    ASSERT_EQ(block.count, 4u);
    // Each find becomes a rectangle starting one pixel up and left of it: (1, 70) gives x 69, y 0.
    const std::int32_t expected[4][5] = {
        {0, 0, 2, 2, 1}, {69, 0, 2, 2, 1}, {62, 3, 2, 2, 1}, {0, 0, 10, 10, 4}};
    for (std::size_t i = 0; i < 4; ++i) {
        const DefectRecord r = record_at(block, i);
        const std::int32_t got[5] = {r.x, r.y, r.width, r.height, r.kind};
        EXPECT_TRUE(std::equal(got, got + 5, expected[i])) << i;
    }
    EXPECT_EQ(flatten_defects(ImpulseList{}, {}).count, 0u);
}

}  // namespace
}  // namespace velmora
