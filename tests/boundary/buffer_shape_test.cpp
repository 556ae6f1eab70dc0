// The refusals that keep every conversion inside the host's buffers.
#include "boundary/buffer_shape.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace velmora {
namespace {

struct BadShape {
    std::int64_t rows, cols;
    std::int32_t bytes_per_pixel;
    const char* expected_in_message;
};

class RefusedShape : public testing::TestWithParam<BadShape> {};

TEST_P(RefusedShape, ThrowsInvalidArgumentNamingTheValue) {
    const BadShape& s = GetParam();
    try {
        check_buffer_shape(s.rows, s.cols, s.bytes_per_pixel);
        FAIL() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find(s.expected_in_message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedShape,
    testing::Values(BadShape{2, 2, 0, "got 0"}, BadShape{2, 2, 2, "got 2"},
                    BadShape{2, 2, -3, "got -3"}, BadShape{-1, 2, 3, "rows must not be negative"},
                    BadShape{2, -7, 3, "cols must not be negative, got -7"},
                    // 3 * 715827883 = 2^31 + 1 bytes.
                    BadShape{1, 715827883, 3, "2^31"},
                    // The 1-byte layout is handed out at 3 bytes per pixel, so it counts 3.
                    BadShape{715827883, 1, 1, "2^31"},
                    // The product of two maximal sizes must not wrap around to a small value.
                    BadShape{2147483647, 2147483647, 4, "2^31"},
                    BadShape{65536, 32768, 1, "2^31"}));

TEST(BufferShape, AcceptsValidShapesAndSizesTheOutputBlock) {
    EXPECT_EQ(buffer_bytes(0, 0, 1), 0u);
    EXPECT_EQ(buffer_bytes(2, 5, 1), 30u);  // 1 byte per pixel goes out at 3
    EXPECT_EQ(buffer_bytes(2, 5, 3), 30u);
    EXPECT_EQ(buffer_bytes(2, 5, 4), 40u);
    EXPECT_EQ(buffer_bytes(1, 715827882, 3), 2147483646u);
    // The largest byte count allowed is exactly 2^31 - 1.
    EXPECT_EQ(buffer_bytes(1, 1, 2147483647), 2147483647u);
    EXPECT_NO_THROW(check_buffer_shape(0, 5, 1));
    EXPECT_NO_THROW(check_buffer_shape(5, 0, 4));
}

}  // namespace
}  // namespace velmora
