// The blur measure: zero frame, Laplacian correlation, single-precision variance, threshold.
#include <gtest/gtest.h>

#include <cmath>

#include "detect/blur.h"
#include "detect/gray.h"
#include "test_images.h"

namespace velmora {
namespace {

// The variance of the Laplacian of the framed image in double precision: the value the float
// measure approximates, computed independently of it.
double exact_variance(const ColorImage& image) {
    const GrayImage gray = to_gray(image);
    const long rows = gray.nr() + 2, cols = gray.nc() + 2;
    auto g = [&](long r, long c) -> double {  // framed gray value
        if (r < 1 || c < 1 || r > gray.nr() || c > gray.nc()) return 0.0;
        return gray[r - 1][c - 1];
    };
    std::vector<double> lap;
    lap.reserve(static_cast<std::size_t>(rows * cols));
    for (long r = 0; r < rows; ++r) {
        for (long c = 0; c < cols; ++c) {
            const bool frame = r == 0 || c == 0 || r == rows - 1 || c == cols - 1;
            lap.push_back(
                frame ? 0.0 : g(r - 1, c) + g(r + 1, c) + g(r, c - 1) + g(r, c + 1) - 4 * g(r, c));
        }
    }
    double sum = 0;
    for (double v : lap) sum += v;
    const double mean = sum / lap.size();
    double squares = 0;
    for (double v : lap) squares += (v - mean) * (v - mean);
    return squares / lap.size();
}

TEST(PadToFloat, FramesTheGrayValuesWithZeros) {
    GrayImage gray;
    gray.set_size(2, 3);
    unsigned char v = 1;
    for (long r = 0; r < 2; ++r) {
        for (long c = 0; c < 3; ++c) gray[r][c] = v++ * 40;
    }
    const FloatImage framed = pad_to_float(gray);
    ASSERT_EQ(framed.nr(), 4);
    ASSERT_EQ(framed.nc(), 5);
    for (long r = 0; r < 4; ++r) {
        for (long c = 0; c < 5; ++c) {
            const bool frame = r == 0 || r == 3 || c == 0 || c == 4;
            EXPECT_EQ(framed[r][c], frame ? 0.0f : static_cast<float>(gray[r - 1][c - 1]))
                << r << "," << c;
        }
    }
}

TEST(PadToFloat, EmptyGrayGivesAFrameOnly) {
    GrayImage gray;
    gray.set_size(0, 4);
    const FloatImage framed = pad_to_float(gray);
    EXPECT_EQ(framed.nr(), 2);
    EXPECT_EQ(framed.nc(), 6);
    for (float f : framed) EXPECT_EQ(f, 0.0f);
}

FloatImage float_image(long rows, long cols) {
    FloatImage image;
    image.set_size(rows, cols);
    float v = 1.0f;
    for (float& f : image) f = v++;
    return image;
}

TEST(Filter3x3, SmallInputsComeBackAsACopy) {
    for (auto [rows, cols] : {std::pair{2L, 5L}, {5L, 2L}, {0L, 0L}, {1L, 1L}}) {
        const FloatImage in = float_image(rows, cols);
        const FloatImage out = filter3x3(in, laplacian_kernel);
        ASSERT_EQ(out.nr(), rows);
        ASSERT_EQ(out.nc(), cols);
        for (long r = 0; r < rows; ++r) {
            for (long c = 0; c < cols; ++c) EXPECT_EQ(out[r][c], in[r][c]);
        }
    }
}

TEST(Filter3x3, CorrelatesWithoutMirroringAndKeepsTheBorder) {
    const FloatImage in = float_image(4, 5);
    Kernel3x3 top_left{};  // only weight (0, 0): out[r][c] = in[r - 1][c - 1]
    top_left[0] = 1.0f;
    const FloatImage out = filter3x3(in, top_left);
    for (long r = 0; r < 4; ++r) {
        for (long c = 0; c < 5; ++c) {
            const bool border = r == 0 || c == 0 || r == 3 || c == 4;
            EXPECT_EQ(out[r][c], border ? in[r][c] : in[r - 1][c - 1]) << r << "," << c;
        }
    }
}

TEST(Filter3x3, ReadsOnlyTheInput) {
    // A kernel that looks back at the already-written left neighbour would see filtered values.
    const FloatImage in = float_image(3, 6);
    Kernel3x3 left{};
    left[3] = 1.0f;
    const FloatImage out = filter3x3(in, left);
    for (long c = 1; c < 5; ++c) EXPECT_EQ(out[1][c], in[1][c - 1]);
}

TEST(Filter3x3, UniformImageRespondsOnlyAtItsEdges) {
    GrayImage gray;
    gray.set_size(4, 5);
    for (auto& p : gray) p = 7;
    const FloatImage lap = filter3x3(pad_to_float(gray), laplacian_kernel);
    for (long r = 0; r < 4; ++r) {
        for (long c = 0; c < 5; ++c) {
            const int outside = (r == 0) + (r == 3) + (c == 0) + (c == 4);
            EXPECT_EQ(lap[r + 1][c + 1], -7.0f * outside) << r << "," << c;
        }
    }
}

struct BlurCase {
    const char* name;
    long rows, cols;
    unsigned char value;
    bool blurred;
};

class UniformBlur : public testing::TestWithParam<BlurCase> {};

TEST_P(UniformBlur, Verdict) {
    const BlurCase& k = GetParam();
    EXPECT_EQ(is_blurred(test::gray_level_image(k.rows, k.cols, k.value)), k.blurred);
}

INSTANTIATE_TEST_SUITE_P(Cases, UniformBlur,
                         testing::Values(BlurCase{"black", 50, 60, 0, true},
                                         BlurCase{"no_rows", 0, 7, 200, true},
                                         BlurCase{"no_cols", 7, 0, 200, true},
                                         BlurCase{"pixel_9_variance_128", 1, 1, 9, true},
                                         BlurCase{"pixel_10_variance_158", 1, 1, 10, false},
                                         BlurCase{"white_100_variance_2454", 100, 100, 255, false},
                                         BlurCase{"dim_100_variance_3_77", 100, 100, 10, true}),
                         [](const testing::TestParamInfo<BlurCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(IsBlurred, VarianceOfExactlyOneHundredFiftyIsNotBlurred) {
    // A 3 x 4 black image with one pixel v at (1, 1): the Laplacian sums to 0, so the mean is 0,
    // and the squares add up to 16 v^2 + 4 v^2 over 5 x 6 framed elements. v = 15 gives 150.
    for (auto [v, blurred] : {std::pair{14, true}, {15, false}, {16, false}}) {
        ColorImage image = test::gray_level_image(3, 4, 0);
        test::set_gray(image, 1, 1, static_cast<unsigned char>(v));
        EXPECT_NEAR(exact_variance(image), 20.0 * v * v / 30.0, 1e-9);
        EXPECT_EQ(is_blurred(image), blurred) << "v = " << v;
    }
}

TEST(IsBlurred, SumsInStorageOrderInSinglePrecision) {
    // 12 million elements of a fine checker (squared deviations near 144) and a brighter line
    // every 1000 rows. In exact arithmetic the variance is about 160.5, not blurred; summed one
    // element at a time in float, the running sum passes 2^30, each further square of ~144 is
    // rounded to 128, and the measure comes out below 150: blurred. A pairwise or double sum
    // would give the other verdict.
    const long rows = 3000, cols = 4000;
    ColorImage image;
    image.set_size(rows, cols);
    for (long r = 0; r < rows; ++r) {
        for (long c = 0; c < cols; ++c) {
            unsigned char v = ((r + c) % 2) ? 103 : 100;
            if (r % 1000 == 500) v = 130;
            image[r][c] = dlib::bgr_pixel(v, v, v);
        }
    }
    EXPECT_GT(exact_variance(image), 160.0);
    EXPECT_TRUE(is_blurred(image));
}

TEST(IsBlurred, FramedElementCountDoesNotWrapForTheThinnestValidImages) {
    EXPECT_EQ(framed_element_count(1, 1), 9.0f);
    EXPECT_EQ(framed_element_count(480, 640), 482.0f * 642.0f);
    // 1 x 715827882 at 3 bytes per pixel is just under 2^31 bytes; its framed count is 2^31 + 4.
    EXPECT_EQ(framed_element_count(1, 715827882), 2147483648.0f);
    EXPECT_EQ(framed_element_count(715827882, 1), 2147483648.0f);
}

TEST(IsBlurred, NegativeSizeCountsAsAnImageWithoutPixels) {
    ColorImage image;
    image.set_size(-3, 5);
    EXPECT_TRUE(is_blurred(image));
}

TEST(IsBlurred, SharpTextureIsNotBlurred) {
    ColorImage image = test::gray_level_image(64, 64, 0);
    for (long r = 0; r < 64; ++r) {
        for (long c = 0; c < 64; ++c) test::set_gray(image, r, c, ((r + c) % 2) ? 200 : 60);
    }
    EXPECT_FALSE(is_blurred(image));
}

}  // namespace
}  // namespace velmora
