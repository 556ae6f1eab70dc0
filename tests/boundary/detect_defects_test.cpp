// The exported detection entry point, called through the shared library as a host calls it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "defect_page.h"
#include "velmora_ocr_core.h"

namespace {

using velmora::test::defect_page;
using velmora::test::paint_rgb;

// Hands the block back to the library through release_block instead of deleting it here, as the
// library allocated it. unique_ptr does this on each way out of detect, and not for a null
// pointer.
struct Released {
    void operator()(DefectRecord* p) const { release_block(p); }
};

// Calls detect_defects and copies the block out; the count must be written exactly once.
std::vector<DefectRecord> detect(std::int32_t mode, const std::vector<unsigned char>& data,
                                 std::int32_t rows, std::int32_t cols, std::int32_t stride) {
    // A negative start value that no valid count can equal: if the call leaves the count
    // unwritten, the EXPECT_GE below fails.
    std::int32_t count = -12345;
    std::unique_ptr<DefectRecord, Released> block(
        detect_defects(mode, data.empty() ? nullptr : data.data(), rows, cols, stride, &count));
    EXPECT_NE(block, nullptr);
    EXPECT_GE(count, 0);
    // The records are copied before the block is released at the end of the function, so callers
    // never hold library memory. With a count of 0 the range is empty, though the block itself
    // must still not be null.
    return std::vector<DefectRecord>(block.get(), block.get() + count);
}

// RGB page: mid-gray with a 3-pixel-wide checker texture (sharp, no noise, no dark or bright
// blocks) and the painted features the tests ask for.
std::vector<unsigned char> textured_page(int rows, int cols) {
    std::vector<unsigned char> data(static_cast<std::size_t>(rows) * cols * 3);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            // Integer division makes squares of 3 x 3 pixels: (0, 0) to (2, 2) are 200, and column
            // 3 starts a square of 60. The three channels are equal, so the gray value equals any
            // one of them.
            const unsigned char v = ((r / 3 + c / 3) % 2) ? 60 : 200;
            for (int k = 0; k < 3; ++k) data[(r * cols + c) * 3 + k] = v;
        }
    }
    return data;
}

// A uniform page gives a blur record in mode 3, as the next test shows, so an empty result here
// means that the mode did not run that detector. The lowest 32-bit integer is written as a
// difference because 2147483648 does not fit an int.
TEST(DetectDefects, ModesThatSelectNothingGiveAnEmptyValidBlock) {
    const std::vector<unsigned char> black(40 * 40 * 3, 0);
    for (std::int32_t mode : {0, -1, -2147483647 - 1, 5, 50, 100}) {
        EXPECT_TRUE(detect(mode, black, 40, 40, 3).empty()) << "mode " << mode;
    }
}

TEST(DetectDefects, BlurredImageGivesOneRecordCoveringIt) {
    const std::vector<unsigned char> flat(480 * 640 * 3, 10);  // faint edges only
    const auto records = detect(3, flat, 480, 640, 3);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].x, 0);
    EXPECT_EQ(records[0].y, 0);
    EXPECT_EQ(records[0].width, 640);
    EXPECT_EQ(records[0].height, 480);
    EXPECT_EQ(records[0].kind, VELMORA_DEFECT_BLUR);
}

// The empty vector makes detect pass a null pointer, which has to be accepted when there are no
// rows. The record still carries the given size, 7 x 0.
TEST(DetectDefects, ImageWithoutPixelsIsBlurred) {
    const auto records = detect(3, {}, 0, 7, 3);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].width, 7);
    EXPECT_EQ(records[0].height, 0);
    EXPECT_EQ(records[0].kind, 3);
}

TEST(DetectDefects, AllModeReportsKindsInDetectorOrder) {
    const int rows = 400, cols = 400;
    const std::vector<unsigned char> data = defect_page(rows, cols);
    const auto records = detect(101, data, rows, cols, 3);
    ASSERT_FALSE(records.empty());
    std::vector<std::int32_t> kinds;
    for (const auto& r : records) kinds.push_back(r.kind);
    const std::vector<std::int32_t> expected = {1, 1, 2, 3, 4};
    EXPECT_EQ(kinds, expected);
    EXPECT_EQ(records[0].x, 9);  // speck at row 50, column 10
    EXPECT_EQ(records[0].y, 49);
    EXPECT_EQ(records[0].width, 2);
    EXPECT_EQ(records[1].x, 29);
    EXPECT_EQ(records[1].y, 89);
    // Dark blocks at row 0 (rows 20..39 are not all dark), origins 0..360: one merged region.
    EXPECT_EQ(records[2].x, 0);
    EXPECT_EQ(records[2].y, 0);
    // The last dark block starts at 360 and is 20 wide, so the merged region ends at 380.
    EXPECT_EQ(records[2].width, 380);
    EXPECT_EQ(records[2].height, 20);
    // Bright blocks with origins 60..80 in x and 60..70 in y (tested squares inside the patch).
    EXPECT_EQ(records[4].x, 60);
    EXPECT_EQ(records[4].y, 60);
    // From the first origin to the end of the last block: 80 + 10 - 60 = 30 across and 70 + 10 -
    // 60 = 20 down.
    EXPECT_EQ(records[4].width, 30);
    EXPECT_EQ(records[4].height, 20);
    // The same records, mode by mode.
    for (std::int32_t mode = 1; mode <= 4; ++mode) {
        const auto alone = detect(mode, data, rows, cols, 3);
        std::size_t expected_count = 0;
        // Counts the records of this kind in the combined result: 2, 1, 1 and 1 for modes 1 to 4.
        // Running a detector alone must find as many as running it with the others.
        for (const auto& r : records) expected_count += (r.kind == mode);
        EXPECT_EQ(alone.size(), expected_count) << "mode " << mode;
        for (const auto& r : alone) EXPECT_EQ(r.kind, mode);
    }
    EXPECT_EQ(detect(1000, data, rows, cols, 3).size(), records.size());
}

TEST(DetectDefects, SharpCleanPageReportsNothing) {
    EXPECT_TRUE(detect(101, textured_page(90, 90), 90, 90, 3).empty());
}

// The same picture in three layouts. The painted areas make sure that there are records to
// compare, which ASSERT_FALSE checks; without it three empty results would pass.
TEST(DetectDefects, GrayAndFourByteBuffersGiveTheSameRecordsAsRgb) {
    const int rows = 60, cols = 70;
    std::vector<unsigned char> rgb = textured_page(rows, cols);
    paint_rgb(rgb, cols, 0, 0, 25, 69, 10);
    paint_rgb(rgb, cols, 40, 40, 40, 40, 255);
    // The fourth byte of each pixel stays 77, so a detector that mixed it into the gray value
    // would see a different picture from the RGB one.
    std::vector<unsigned char> gray(rows * cols), rgba(rows * cols * 4, 77);
    for (int p = 0; p < rows * cols; ++p) {
        gray[p] = rgb[p * 3];
        for (int k = 0; k < 3; ++k) rgba[p * 4 + k] = rgb[p * 3 + k];
    }
    const auto a = detect(101, rgb, rows, cols, 3);
    const auto b = detect(101, gray, rows, cols, 1);
    const auto c = detect(101, rgba, rows, cols, 4);
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ(a.size(), c.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Compares 20 raw bytes of each record, so this number has to follow if DefectRecord
        // changes size.
        EXPECT_EQ(std::memcmp(&a[i], &b[i], 20), 0);
        EXPECT_EQ(std::memcmp(&a[i], &c[i], 20), 0);
    }
}

// Bad arguments must be refused by an exception before anything is written through the count
// pointer, so the 77 set for each case has to survive the call.
TEST(DetectDefects, RefusedInputLeavesTheCountUnwritten) {
    const std::vector<unsigned char> data(48, 0);
    struct Case {
        std::int32_t rows, cols, stride;
    };
    // 46341 squared is 2147488281, above the largest 32-bit integer 2147483647, even at one byte
    // per pixel. The buffer holds only 48 bytes, so this size has to be refused before any pixel
    // is read.
    for (const Case& k : {Case{4, 4, 2}, Case{4, 4, 0}, Case{4, 4, -3}, Case{-1, 4, 3},
                          Case{4, -1, 3}, Case{46341, 46341, 1}}) {
        std::int32_t count = 77;
        EXPECT_THROW(detect_defects(101, data.data(), k.rows, k.cols, k.stride, &count),
                     std::invalid_argument);
        EXPECT_EQ(count, 77);
    }
}

}  // namespace
