// The text measures of fixed pages, recorded bit for bit: the same on every platform and build.
// The pages use no rotation and no Gaussian (whose sines and exponentials the platforms' maths
// libraries may round differently): supersampled coverage and a box blur are exact everywhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "assess/page_measures.h"
#include "text_page.h"

namespace velmora::assess {
namespace {

// Copies the float's bytes into an integer with memcpy, since reading them through a cast pointer
// would break the aliasing rules. Compared as integers, 0.0 and -0.0 differ and a NaN equals the
// same NaN, unlike with float equality.
std::uint32_t bits(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// One page to draw and the measures expected of it; name also becomes part of the test's name.
struct Recorded {
    const char* name;
    double height;
    long motion;  // box blur along rows over this many pixels; 0 for none
    std::int32_t components;
    // IEEE single-precision patterns, so no decimal rounding enters the record: 0x3f800000 is 1.0,
    // 0x3ca3d70a the float nearest 0.02, 0xbd23d70a the one nearest -0.04.
    std::uint32_t height_bits, sharpness_bits, directional_bits, skew_bits;
    std::int32_t margin[4];
    std::uint32_t edges;
};

class RecordedMeasures : public testing::TestWithParam<Recorded> {};

// Draws the page, smears it if asked, and compares every measure exactly. The recorded values hold
// only for the page settings below; changing one of them means recording all the cases again.
TEST_P(RecordedMeasures, AreTheSameBits) {
    const Recorded& k = GetParam();
    test::TextPage page;
    page.height = k.height;
    page.rows = 360;
    page.cols = 480;
    page.margin = 30;
    page.supersample = 3;
    // Kept in floating point until after the blur, so that the pixels are reduced to gray bytes
    // once, at the end.
    std::vector<double> image = test::render_float(page);
    if (k.motion > 0) test::motion_blur(image, page.rows, page.cols, k.motion, 1, 0);
    // The levels come from the page's own ink and paper instead of estimate_levels, so a change in
    // that estimate cannot move these records.
    const TextMeasures m = measure_text(test::to_gray_image(image, page.rows, page.cols),
                                        test::known_levels(page.ink, page.paper, 1.5f));
    EXPECT_EQ(m.components, k.components);
    // The bits decide the result; the float is printed beside them because a bare integer says
    // little when the check fails.
    EXPECT_EQ(bits(m.height_px), k.height_bits) << m.height_px;
    EXPECT_EQ(bits(m.sharpness), k.sharpness_bits) << m.sharpness;
    EXPECT_EQ(bits(m.directional_sharpness), k.directional_bits) << m.directional_sharpness;
    EXPECT_EQ(bits(m.skew_degrees), k.skew_bits) << m.skew_degrees;
    for (int e = 0; e < 4; ++e) EXPECT_EQ(m.margin[e], k.margin[e]) << e;
    EXPECT_EQ(m.text_cutoff_edges, k.edges);
}

// The smeared page's directional sharpness is about 0.27, against 0.79 to 1.0 on the three pages
// without motion.
INSTANTIATE_TEST_SUITE_P(Pages, RecordedMeasures,
                         testing::Values(
                             // Found on the page itself, at half and at a quarter of its size.
                             Recorded{"small",
                                      3.5,
                                      0,
                                      3727,
                                      0x403f2df3,
                                      0x402338b3,
                                      0x3f5a1a59,
                                      0x00000000,
                                      {30, 30, 30, 33},
                                      0},
                             Recorded{"medium",
                                      11,
                                      0,
                                      516,
                                      0x412704f4,
                                      0x410b91f4,
                                      0x3f4b82e0,
                                      0x3ca3d70a,
                                      {30, 30, 30, 32},
                                      0},
                             Recorded{"large",
                                      27,
                                      0,
                                      93,
                                      0x41cf0a3d,
                                      0x41800000,
                                      0x3f800000,
                                      0x00000000,
                                      {28, 28, 28, 32},
                                      0},
                             Recorded{"smeared",
                                      16,
                                      7,
                                      248,
                                      0x4157d327,
                                      0x4036f804,
                                      0x3e8a6bbb,
                                      0xbd23d70a,
                                      {28, 30, 36, 30},
                                      0}),
                         [](const testing::TestParamInfo<Recorded>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // each name must be unique within the suite.
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace velmora::assess
