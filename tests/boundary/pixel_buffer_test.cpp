// Byte-exact conversion between the host's interleaved buffer and the colour image.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "boundary/pixel_buffer.h"
#include "test_images.h"

namespace velmora {
namespace {

TEST(ImageFromBuffer, ReadsRedGreenBlueFromBytesZeroToTwo) {
    const std::vector<unsigned char> data = {10, 20, 30, 40, 50, 60};  // 1 row, 2 pixels
    const ColorImage image = image_from_buffer(data.data(), 1, 2, 3);
    ASSERT_EQ(image.nr(), 1);
    ASSERT_EQ(image.nc(), 2);
    EXPECT_EQ(image[0][0].red, 10);
    EXPECT_EQ(image[0][0].green, 20);
    EXPECT_EQ(image[0][0].blue, 30);
    EXPECT_EQ(image[0][1].red, 40);
    EXPECT_EQ(image[0][1].blue, 60);
}

TEST(ImageFromBuffer, RowMajorWithoutRowPadding) {
    // 2 rows x 3 cols of gray bytes: pixel (r, c) is byte r * 3 + c.
    const std::vector<unsigned char> data = {1, 2, 3, 4, 5, 6};
    // One gray byte fills all three channels, so any channel can be checked below. Rows follow
    // each other directly: had they been padded to four bytes, pixel (1, 0) would read 5 instead
    // of 4.
    const ColorImage image = image_from_buffer(data.data(), 2, 3, 1);
    EXPECT_EQ(image[0][2].green, 3);
    EXPECT_EQ(image[1][0].green, 4);
    EXPECT_EQ(image[1][2].red, 6);
    EXPECT_EQ(image[1][2].blue, 6);
}

TEST(ImageFromBuffer, IgnoresBytesPastTheThirdOfEachPixel) {
    // The two buffers differ only in the fourth byte of each pixel, so equal images show that this
    // byte has no influence.
    std::vector<unsigned char> a = {1, 2, 3, 99, 4, 5, 6, 98};
    std::vector<unsigned char> b = {1, 2, 3, 0, 4, 5, 6, 255};
    const ColorImage ia = image_from_buffer(a.data(), 1, 2, 4);
    const ColorImage ib = image_from_buffer(b.data(), 1, 2, 4);
    for (long c = 0; c < 2; ++c) {
        EXPECT_EQ(ia[0][c].red, ib[0][c].red);
        EXPECT_EQ(ia[0][c].green, ib[0][c].green);
        EXPECT_EQ(ia[0][c].blue, ib[0][c].blue);
    }
    // Equality alone would also hold if both images were filled with the same wrong values, so one
    // value is pinned: the second pixel starts at byte 4.
    EXPECT_EQ(ia[0][1].red, 4);
}

TEST(ImageFromBuffer, EmptyImageReadsNothingSoDataMayBeNull) {
    // The dimension that is not zero survives in the image, so a host can still be told the shape
    // it passed in.
    EXPECT_EQ(image_from_buffer(nullptr, 0, 5, 3).nc(), 5);
    EXPECT_EQ(image_from_buffer(nullptr, 4, 0, 1).nr(), 4);
}

TEST(ImageFromBuffer, RefusesBadShapesBeforeReading) {
    // A null pointer would crash if a single byte were read first.
    EXPECT_THROW(image_from_buffer(nullptr, 2, 2, 2), std::invalid_argument);
    EXPECT_THROW(image_from_buffer(nullptr, 2, 2, 0), std::invalid_argument);
    EXPECT_THROW(image_from_buffer(nullptr, -1, 2, 3), std::invalid_argument);
    EXPECT_THROW(image_from_buffer(nullptr, 2, -1, 3), std::invalid_argument);
    // Each side fits an int, but 50000 * 50000 is 2,500,000,000 pixels, more than a signed 32-bit
    // integer holds.
    EXPECT_THROW(image_from_buffer(nullptr, 50000, 50000, 3), std::invalid_argument);
}

// Bytes per pixel on the way in and on the way out, which may differ.
struct RoundTrip {
    std::int32_t in_stride, out_stride;
};

class PixelRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(PixelRoundTrip, WritesThePixelsBackAtTheOutputStride) {
    const auto [in_stride, out_stride] = GetParam();
    const int rows = 3, cols = 5;
    std::vector<unsigned char> data(rows * cols * in_stride);
    // Since 7 is odd, i * 7 + 1 modulo 256 does not repeat within 256 bytes. The largest case here
    // has 3 * 5 * 4 = 60 bytes, so every byte is distinct and a shifted or swapped pixel shows up.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + 1);
    const ColorImage image = image_from_buffer(data.data(), rows, cols, in_stride);
    const auto block = image_to_buffer(image, out_stride);
    ASSERT_NE(block, nullptr);
    // One running index serves both buffers because neither has padding between rows: pixel p
    // starts at p times that buffer's stride.
    for (int p = 0; p < rows * cols; ++p) {
        const unsigned char* in = &data[p * in_stride];
        const unsigned char* out = &block[p * out_stride];
        if (in_stride == 1 && out_stride == 1) {
            EXPECT_EQ(out[0], in[0]);
        } else if (in_stride == 1) {
            // A gray value comes back three times, as red, green and blue.
            EXPECT_EQ(out[0], in[0]);
            EXPECT_EQ(out[1], in[0]);
            EXPECT_EQ(out[2], in[0]);
        } else if (out_stride == 1) {
            EXPECT_EQ(out[0], in[0]);  // the red channel
        } else {
            // Only the three colour bytes are compared, as later bytes are not carried over;
            // ZeroesTheBytesNoPixelValueTakes covers those.
            EXPECT_EQ(std::memcmp(out, in, 3), 0) << "pixel " << p;
        }
    }
}

// The pairs cover equal strides, gray widened to colour, colour narrowed to gray, a fourth byte
// kept or dropped, and an output pixel wider than its input.
INSTANTIATE_TEST_SUITE_P(Strides, PixelRoundTrip,
                         testing::Values(RoundTrip{3, 3}, RoundTrip{1, 1}, RoundTrip{1, 3},
                                         RoundTrip{3, 1}, RoundTrip{4, 4}, RoundTrip{4, 3},
                                         RoundTrip{3, 5}));

TEST(ImageToBuffer, ThreeBytesPerPixelComesBackByteForByte) {
    const std::vector<unsigned char> data = {10, 20, 30, 1, 2, 3, 250, 251, 252, 0, 0, 7};
    const auto block = image_to_buffer(image_from_buffer(data.data(), 2, 2, 3), 3);
    EXPECT_EQ(std::memcmp(block.get(), data.data(), data.size()), 0);
}

TEST(ImageToBuffer, ZeroesTheBytesNoPixelValueTakes) {
    // Bytes 3 and on of a pixel are zero, whatever the input held there, and do not spill into
    // the neighbour's red byte; a gray block's last two thirds are zero.
    const std::vector<unsigned char> data = {1, 2, 3, 4, 5, 6, 7, 8};
    // Input bytes 4 and 8 sit in fourth positions, so both come back as 0 while 5, the next
    // pixel's red, stays in place.
    const auto block = image_to_buffer(image_from_buffer(data.data(), 1, 2, 4), 4);
    EXPECT_EQ(std::vector<unsigned char>(block.get(), block.get() + 8),
              (std::vector<unsigned char>{1, 2, 3, 0, 5, 6, 7, 0}));
    const std::vector<unsigned char> wide = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const auto six = image_to_buffer(image_from_buffer(wide.data(), 1, 2, 6), 6);
    EXPECT_EQ(std::vector<unsigned char>(six.get(), six.get() + 12),
              (std::vector<unsigned char>{1, 2, 3, 0, 0, 0, 7, 8, 9, 0, 0, 0}));
    const std::vector<unsigned char> gray = {9, 8};
    const auto third = image_to_buffer(image_from_buffer(gray.data(), 1, 2, 1), 1);
    // Six bytes are read for two gray pixels, which relies on the block having room for three
    // bytes per pixel even at stride 1. Pixel values are packed at the front, one byte apart.
    EXPECT_EQ(std::vector<unsigned char>(third.get(), third.get() + 6),
              (std::vector<unsigned char>{9, 8, 0, 0, 0, 0}));
}

TEST(ImageToBuffer, EmptyImageGivesANonNullBlock) {
    const ColorImage image = test::gray_level_image(0, 4, 0);
    // The block must be non-null even with no pixels, so that null is not mistaken for an empty
    // result.
    EXPECT_NE(image_to_buffer(image, 3), nullptr);
    EXPECT_NE(image_to_buffer(image, 1), nullptr);
}

TEST(ImageToBuffer, RefusesAnInvalidStride) {
    const ColorImage image = test::gray_level_image(2, 2, 9);
    // The refusal has to come as an exception before a block is sized, since a negative stride
    // gives no usable size.
    EXPECT_THROW(image_to_buffer(image, 2), std::invalid_argument);
    EXPECT_THROW(image_to_buffer(image, 0), std::invalid_argument);
    EXPECT_THROW(image_to_buffer(image, -4), std::invalid_argument);
}

}  // namespace
}  // namespace velmora
