// The status-returning enlargement entry point beside the throwing one, through the shared
// library: the same refusals, no output from the status form, the same pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "enlargement.h"
#include "velmora_ocr_core.h"

namespace {

using velmora::test::pattern;

constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();

unsigned char sentinel_block[1];

struct RefusedExtend {
    std::int32_t cols, rows, new_cols, new_rows, stride;
    bool smaller;  // a valid description asking for a smaller size
};

class TryExtendRefuses : public testing::TestWithParam<RefusedExtend> {};

TEST_P(TryExtendRefuses, WithInvalidArgumentPrintingNothing) {
    const RefusedExtend& k = GetParam();
    // A null buffer: the status form refuses every case before reading a byte.
    unsigned char* out = sentinel_block;
    testing::internal::CaptureStdout();
    const std::int32_t status =
        try_extend(nullptr, k.cols, k.rows, k.new_cols, k.new_rows, k.stride, 1, &out);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(status, VELMORA_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(out, sentinel_block);

    // The throwing form refuses it too; only a smaller size prints the "error" line, and it
    // builds the image first, so it gets a real buffer.
    const std::vector<unsigned char> data =
        k.smaller ? pattern(static_cast<std::size_t>(k.cols) * k.rows * k.stride)
                  : std::vector<unsigned char>();
    testing::internal::CaptureStdout();
    EXPECT_THROW(extend(k.smaller ? data.data() : nullptr, k.cols, k.rows, k.new_cols, k.new_rows,
                        k.stride, 1),
                 std::invalid_argument);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), k.smaller ? "error\n" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TryExtendRefuses,
    testing::Values(RefusedExtend{4, 3, 5, 5, 0, false}, RefusedExtend{4, 3, 5, 5, 2, false},
                    RefusedExtend{4, 3, 5, 5, -3, false}, RefusedExtend{4, 3, 5, 5, int_min, false},
                    RefusedExtend{-4, 3, 5, 5, 3, false}, RefusedExtend{4, -3, 5, 5, 3, false},
                    RefusedExtend{4, 3, -5, 5, 3, false}, RefusedExtend{4, 3, 5, -5, 3, false},
                    RefusedExtend{int_min, 3, int_min, 5, 3, false},
                    // Oversized at the old size and at the new size.
                    RefusedExtend{46341, 46341, 46341, 46341, 1, false},
                    RefusedExtend{4, 3, 50000, 50000, 1, false},
                    RefusedExtend{4, 3, int_max, int_max, 4, false},
                    RefusedExtend{0, 0, 1, 2, int_max, false},
                    // Smaller in one dimension but oversized in the other: oversized.
                    RefusedExtend{4, 3, 2000000000, 1, 3, false},
                    // Smaller enlargements.
                    RefusedExtend{4, 3, 3, 5, 3, true}, RefusedExtend{4, 3, 9, 2, 3, true},
                    RefusedExtend{4, 3, 0, 0, 1, true}, RefusedExtend{4, 3, 3, 2, 4, true}));

using velmora::test::Enlargement;

class TryExtend : public testing::TestWithParam<Enlargement> {};

TEST_P(TryExtend, GivesTheBlockOfExtendAndPrintsNothing) {
    const Enlargement& k = GetParam();
    const std::vector<unsigned char> data =
        pattern(static_cast<std::size_t>(k.cols) * k.rows * k.stride);
    const unsigned char* in = data.empty() ? nullptr : data.data();
    unsigned char* expected =
        extend(in, k.cols, k.rows, k.new_cols, k.new_rows, k.stride, k.fill_white);
    unsigned char* out = sentinel_block;
    testing::internal::CaptureStdout();
    ASSERT_EQ(try_extend(in, k.cols, k.rows, k.new_cols, k.new_rows, k.stride, k.fill_white, &out),
              VELMORA_STATUS_OK);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(out, sentinel_block);
    ASSERT_NE(out, nullptr);
    // The whole block, pixels and the zero bytes beside them, row by row.
    const std::size_t row = static_cast<std::size_t>(k.new_cols) * std::max(3, k.stride);
    for (std::int32_t r = 0; r < (row == 0 ? 0 : k.new_rows); ++r) {
        EXPECT_EQ(std::memcmp(out + r * row, expected + r * row, row), 0) << "row " << r;
    }
    release_block(out);
    release_block(expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TryExtend,
    testing::Values(Enlargement{4, 3, 4, 3, 3, 0}, Enlargement{4, 3, 9, 6, 3, 1},
                    Enlargement{4, 3, 6, 5, 4, 0}, Enlargement{5, 2, 8, 4, 1, 1},
                    Enlargement{0, 0, 3, 2, 3, 1}, Enlargement{0, 0, 0, 0, 1, 0},
                    // No pixels at the largest sizes: no work either.
                    Enlargement{0, int_max, 0, int_max, 3, 1},
                    Enlargement{int_max, 0, int_max, 0, 1, 0}));

}  // namespace
