// The status-returning detection entry point and the status texts, through the shared library.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "defect_page.h"
#include "velmora_ocr_core.h"

namespace {

using velmora::test::defect_page;

// Compares the detection call that returns a status with the one that throws, and expects both to
// accept and refuse the same input. Out-pointers are loaded with sentinels before a status call,
// so a refusal shows as unchanged values and a success as replaced ones. Refusals run as
// parameterised cases; separate tests cover equal records, images without pixels and distinct
// status texts. Blocks from successful calls go back through release_block.
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();

// Out-pointer values the library must leave alone on failure.
DefectRecord sentinel_block[1];
// Negative, so it cannot be mistaken for a number of records.
constexpr std::int32_t sentinel_count = -4242;

struct RefusedImage {
    std::int32_t rows, cols, stride;
};

class TryDetectRefuses : public testing::TestWithParam<RefusedImage> {};

// data is null: a refused description must be turned down before any byte is read.
TEST_P(TryDetectRefuses, WithInvalidArgumentLeavingOutPointersAndStdoutAlone) {
    const RefusedImage& k = GetParam();
    // A bad description must be refused whatever the mode asks for, so each case runs under three
    // of them.
    for (std::int32_t mode : {0, 3, 101}) {
        DefectRecord* records = sentinel_block;
        std::int32_t count = sentinel_count;
        testing::internal::CaptureStdout();
        const std::int32_t status =
            try_detect_defects(mode, nullptr, k.rows, k.cols, k.stride, &records, &count);
        // Reading the captured text also ends the capture, which has to happen before the next
        // CaptureStdout because googletest allows one stdout capture at a time.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(status, VELMORA_STATUS_INVALID_ARGUMENT) << "mode " << mode;
        EXPECT_EQ(records, sentinel_block);
        EXPECT_EQ(count, sentinel_count);

        // The throwing form refuses the same input by exception, also without output.
        testing::internal::CaptureStdout();
        EXPECT_THROW(detect_defects(mode, nullptr, k.rows, k.cols, k.stride, &count),
                     std::invalid_argument);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(count, sentinel_count);
    }
}

// The sizes sit at the edges of the arithmetic. 715827883 * 3 is 2147483649, one past 2^31, and
// int_max * int_max * 4 is 2^64 - 2^34 + 4, beyond a signed 64-bit integer as well. int_min *
// int_min is positive and -1 * 0 is zero, so the sign of the product alone would not reveal those
// negative dimensions.
INSTANTIATE_TEST_SUITE_P(
    Cases, TryDetectRefuses,
    testing::Values(RefusedImage{4, 4, 0}, RefusedImage{4, 4, 2}, RefusedImage{4, 4, -1},
                    RefusedImage{4, 4, int_min}, RefusedImage{-1, 4, 3}, RefusedImage{4, -1, 3},
                    RefusedImage{int_min, int_min, 1}, RefusedImage{-1, 0, 3},
                    // Buffers of 2^31 bytes or more, counting 1 byte per pixel as 3.
                    RefusedImage{46341, 46341, 1}, RefusedImage{1, 715827883, 3},
                    RefusedImage{int_max, int_max, 4}, RefusedImage{1, 2, int_max}));

TEST(TryDetectDefects, GivesTheRecordsOfDetectDefectsInEveryMode) {
    const int rows = 400, cols = 400;
    const std::vector<unsigned char> page = defect_page(rows, cols);
    for (std::int32_t mode : {0, 1, 2, 3, 4, 101, -5, 50}) {
        std::int32_t expected_count = -1;
        DefectRecord* expected = detect_defects(mode, page.data(), rows, cols, 3, &expected_count);
        DefectRecord* records = sentinel_block;
        std::int32_t count = sentinel_count;
        testing::internal::CaptureStdout();
        ASSERT_EQ(try_detect_defects(mode, page.data(), rows, cols, 3, &records, &count),
                  VELMORA_STATUS_OK);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        ASSERT_NE(records, sentinel_block);
        ASSERT_NE(records, nullptr);  // also for zero records
        ASSERT_EQ(count, expected_count) << "mode " << mode;
        // The counts were asserted equal just before, so the length taken from one block also fits
        // the other.
        EXPECT_EQ(std::memcmp(records, expected, sizeof(DefectRecord) * count), 0);
        if (mode == 101) {
            EXPECT_EQ(count, 5);  // two specks, one dark region, blur, one bright region
        }
        release_block(records);
        release_block(expected);
    }
}

TEST(TryDetectDefects, ImageWithoutPixelsNeedsNoBufferAndNoWork) {
    // Every size up to the largest: an image without pixels costs nothing, however wide.
    struct Case {
        std::int32_t rows, cols;
    };
    // The product of the sides is zero in all four cases, even beside int_max, so the null buffer
    // is acceptable here although the refused cases also pass null.
    for (const Case& k : {Case{0, 7}, Case{5, 0}, Case{0, int_max}, Case{int_max, 0}}) {
        DefectRecord* records = sentinel_block;
        std::int32_t count = sentinel_count;
        ASSERT_EQ(try_detect_defects(101, nullptr, k.rows, k.cols, 3, &records, &count),
                  VELMORA_STATUS_OK);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(records[0].x, 0);
        EXPECT_EQ(records[0].y, 0);
        // The single blur record spans the whole image, so its size repeats the given one: 0 rows
        // by 7 columns gives width 7 and height 0.
        EXPECT_EQ(records[0].width, k.cols);
        EXPECT_EQ(records[0].height, k.rows);
        EXPECT_EQ(records[0].kind, VELMORA_DEFECT_BLUR);
        release_block(records);
    }
}

TEST(StatusMessage, EveryStatusHasItsOwnTextAndUnknownOnesAnotherOne) {
    const std::int32_t known[] = {VELMORA_STATUS_OK, VELMORA_STATUS_INVALID_ARGUMENT,
                                  VELMORA_STATUS_OUT_OF_MEMORY, VELMORA_STATUS_INTERNAL_ERROR};
    std::set<std::string> texts;
    for (std::int32_t status : known) {
        const char* text = status_message(status);
        ASSERT_NE(text, nullptr) << status;
        EXPECT_NE(text[0], '\0') << status;
        // Wrapping the second result in a string makes this compare characters; two raw pointers
        // would compare addresses.
        EXPECT_EQ(text, std::string(status_message(status)));  // constant
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), 4u) << "two statuses share a text";
    // The extreme values would expose a table lookup by status that lacks a range check.
    for (std::int32_t status : {-1, 4, 5, 100, int_min, int_max}) {
        const char* text = status_message(status);
        ASSERT_NE(text, nullptr) << status;
        EXPECT_NE(text[0], '\0') << status;
        EXPECT_EQ(texts.count(text), 0u) << status << " reads like a known status: " << text;
    }
}

}  // namespace
