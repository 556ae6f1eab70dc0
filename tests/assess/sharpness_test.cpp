// Edge sharpness: the same physical blur at several resolutions, more blur against less, motion
// blur in each direction, and a dark frame around the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "assess/page_measures.h"
#include "assess/text_ops.h"
#include "text_page.h"

namespace velmora::assess {
namespace {

// A page `width_mm` x `height_mm` of text `text_mm` high scanned at dpi, blurred by a Gaussian
// of `blur_mm`.
struct PhysicalPage {
    double text_mm = 2.5;
    double blur_mm = 0.0;
    double width_mm = 40.0;
    double height_mm = 30.0;
    double gap_share = 0.3;
    double pitch_share = 2.0;
};

TextMeasures measure_at(const PhysicalPage& physical, double dpi) {
    const double px = dpi / 25.4;
    test::TextPage page;
    page.height = physical.text_mm * px;
    page.rows = static_cast<long>(physical.height_mm * px);
    page.cols = static_cast<long>(physical.width_mm * px);
    page.margin = 3.0 * px;
    page.gap_share = physical.gap_share;
    page.pitch_share = physical.pitch_share;
    page.supersample = 2;
    const GrayImage gray = test::render(page, physical.blur_mm * px);
    return measure_text(gray, test::known_levels(page.ink, page.paper));
}

struct BlurCase {
    double blur_mm;
    float tolerance;
};

class SameBlurEveryResolution : public testing::TestWithParam<BlurCase> {};

// The same blur in millimetres gives a sharpness within 10 % at 150, 200, 300 and 600 dpi, and
// within 15 % once the text is nearly gone (sharpness below 2). A slight blur (0.1 mm, 0.6 px at
// 150 dpi) only within 40 %: its smear is narrower than a pixel at the low resolutions, and how
// much of it the sampled rows see depends on where they fall on the strokes; such a page is far
// above any blur threshold (sharpness 6 to 9).
TEST_P(SameBlurEveryResolution, WithinTenPercent) {
    PhysicalPage physical;
    physical.blur_mm = GetParam().blur_mm;
    std::vector<float> values;
    for (double dpi : {150.0, 200.0, 300.0, 600.0}) {
        const TextMeasures m = measure_at(physical, dpi);
        ASSERT_GT(m.components, 10) << dpi;
        values.push_back(m.sharpness);
    }
    const float low = *std::min_element(values.begin(), values.end());
    const float high = *std::max_element(values.begin(), values.end());
    EXPECT_LE(high, (1.0f + GetParam().tolerance) * low)
        << "blur " << GetParam().blur_mm << " mm: 150 dpi " << values[0] << ", 200 dpi "
        << values[1] << ", 300 dpi " << values[2] << ", 600 dpi " << values[3];
}

INSTANTIATE_TEST_SUITE_P(BlurMillimetres, SameBlurEveryResolution,
                         testing::Values(BlurCase{0.1, 0.4f}, BlurCase{0.17, 0.1f},
                                         BlurCase{0.25, 0.1f}, BlurCase{0.3, 0.1f},
                                         BlurCase{0.35, 0.1f}, BlurCase{0.45, 0.15f}));

TEST(Sharpness, FallsAsTheBlurGrows) {
    PhysicalPage physical;
    float previous = 1e9f;
    for (double blur : {0.0, 0.1, 0.17, 0.25, 0.35, 0.5}) {
        physical.blur_mm = blur;
        const TextMeasures m = measure_at(physical, 300.0);
        EXPECT_LT(m.sharpness, previous) << blur;
        // An isotropic blur keeps every direction alike; its smear is somewhat wider than the
        // rise widths of the thin drawn strokes (about 0.55 of them at 0.17 to 0.25 mm), still
        // well above what a motion blur gives (below 0.45, MotionBlur below).
        EXPECT_GT(m.directional_sharpness, 0.5f) << blur;
        previous = m.sharpness;
    }
    // Sharp text is as sharp as the measure tells (edges narrower than a sixteenth of the
    // height count as that).
    physical.blur_mm = 0.0;
    EXPECT_FLOAT_EQ(measure_at(physical, 300.0).sharpness, 16.0f);
}

// Ten pages of different text size, spacing and blur, each at 150 and 300 dpi: on the same side
// of the default blur threshold at both resolutions (the bar asks 9 of 10; all agree here).
TEST(Sharpness, SameVerdictAtBothResolutions) {
    struct Case {
        double text_mm, blur_mm, gap, pitch;
    };
    const Case cases[] = {{2.0, 0.15, 0.3, 2.0},  {2.2, 0.3, 0.4, 1.8},   {2.5, 0.2, 0.3, 2.0},
                          {2.5, 0.42, 0.25, 2.2}, {2.8, 0.25, 0.35, 1.7}, {2.8, 0.5, 0.3, 2.0},
                          {3.0, 0.33, 0.3, 2.4},  {3.2, 0.2, 0.45, 1.9},  {2.4, 0.6, 0.3, 2.0},
                          {2.6, 0.38, 0.3, 1.8}};
    const float threshold = 4.0f;  // min_sharpness at its default
    int agree = 0;
    for (const Case& k : cases) {
        PhysicalPage physical;
        physical.text_mm = k.text_mm;
        physical.blur_mm = k.blur_mm;
        physical.gap_share = k.gap;
        physical.pitch_share = k.pitch;
        const float low = measure_at(physical, 150.0).sharpness;
        const float high = measure_at(physical, 300.0).sharpness;
        EXPECT_NEAR(low, high, 0.12f * high)
            << k.text_mm << " mm text, " << k.blur_mm << " mm blur";
        agree += (low < threshold) == (high < threshold) ? 1 : 0;
    }
    EXPECT_EQ(agree, 10);
}

struct MotionCase {
    int dx, dy;
};

class MotionBlur : public testing::TestWithParam<MotionCase> {
  protected:
    // The measures of a page of text `height` pixels high after a camera motion of `length`
    // pixels in the case's direction.
    TextMeasures measures_after_motion(double height, long length) const {
        test::TextPage page;
        page.height = height;
        page.rows = static_cast<long>(height * 20);
        page.cols = static_cast<long>(height * 28);
        page.margin = 2.0 * height;
        page.supersample = 2;
        std::vector<double> image = test::render_float(page);
        test::motion_blur(image, page.rows, page.cols, length, GetParam().dx, GetParam().dy);
        return measure_text(test::to_gray_image(image, page.rows, page.cols),
                            test::known_levels(page.ink, page.paper));
    }
};

// A camera moving by half the text height along rows, columns or a diagonal: the weakest
// direction far below the strongest, unlike any isotropic blur above.
TEST_P(MotionBlur, GivesALowDirectionalRatio) {
    for (double height : {16.0, 32.0}) {
        const TextMeasures m = measures_after_motion(height, static_cast<long>(height / 2));
        EXPECT_LT(m.directional_sharpness, 0.45f) << height;
    }
}

// A camera moving by a whole text height: the strokes across the motion are smeared into light
// gray bands that the ink threshold no longer takes, and the strokes along it stay sharp; the
// width of the smear still makes the page blurred.
TEST_P(MotionBlur, OfATextHeightIsBlurred) {
    for (double height : {16.0, 32.0}) {
        const TextMeasures m = measures_after_motion(height, static_cast<long>(height));
        ASSERT_GT(m.components, 0) << height;
        EXPECT_LT(m.sharpness, 4.0f) << height;
    }
}

INSTANTIATE_TEST_SUITE_P(Directions, MotionBlur,
                         testing::Values(MotionCase{1, 0}, MotionCase{0, 1}, MotionCase{1, 1},
                                         MotionCase{1, -1}));

// A dark band along two edges, as a scanner leaves, changes nothing: only the text's own edges
// are measured.
TEST(Sharpness, ADarkFrameDoesNotCount) {
    test::TextPage page;
    page.height = 24;
    page.rows = 480;
    page.cols = 640;
    page.margin = 60;
    page.supersample = 2;
    std::vector<double> image = test::render_float(page);
    test::gaussian_blur(image, page.rows, page.cols, 2.0);
    const GrayImage plain = test::to_gray_image(image, page.rows, page.cols);
    GrayImage framed = test::to_gray_image(image, page.rows, page.cols);
    for (long r = 0; r < page.rows; ++r) {
        for (long c = 0; c < page.cols; ++c) {
            if (r < 25 || c < 25) framed[r][c] = 5;
        }
    }
    const Levels levels = test::known_levels(page.ink, page.paper);
    const TextMeasures a = measure_text(plain, levels);
    const TextMeasures b = measure_text(framed, levels);
    EXPECT_NEAR(b.sharpness, a.sharpness, 0.05f * a.sharpness);
    EXPECT_EQ(b.components, a.components);
    EXPECT_EQ(b.height_px, a.height_px);
}

}  // namespace
}  // namespace velmora::assess
