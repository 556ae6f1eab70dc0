// Which components count as characters, and the median height of text drawn at known heights.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "assess/page_measures.h"
#include "assess/text_ops.h"
#include "text_page.h"

namespace velmora::assess {
namespace {

InkComponent box(std::int32_t top, std::int32_t left, std::int32_t height, std::int32_t width,
                 std::int64_t area) {
    InkComponent c;
    c.top = top;
    c.left = left;
    c.bottom = top + height - 1;
    c.right = left + width - 1;
    c.area = area;
    return c;
}

struct FilterCase {
    const char* name;
    InkComponent component;
    bool character;
};

class CharacterFilter : public testing::TestWithParam<FilterCase> {};

// On a 1000 x 800 page.
TEST_P(CharacterFilter, KeepsCharactersOnly) {
    const std::vector<InkComponent> kept = character_components({GetParam().component}, 1000, 800);
    EXPECT_EQ(kept.size() == 1, GetParam().character);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CharacterFilter,
    testing::Values(FilterCase{"letter", box(10, 10, 30, 20, 200), true},
                    FilterCase{"small_letter", box(10, 10, 3, 2, 4), true},
                    FilterCase{"stem", box(10, 10, 40, 4, 160), true},
                    FilterCase{"dash", box(10, 10, 3, 12, 36), true},
                    FilterCase{"speck", box(10, 10, 2, 2, 4), false},
                    FilterCase{"dot", box(10, 10, 1, 1, 1), false},
                    FilterCase{"rule", box(10, 10, 3, 400, 1200), false},
                    FilterCase{"vertical_rule", box(10, 10, 300, 2, 600), false},
                    FilterCase{"scanner_band", box(0, 0, 1000, 40, 40000), false},
                    FilterCase{"page_wide_band", box(0, 0, 30, 800, 24000), false},
                    FilterCase{"table_grid", box(100, 100, 200, 300, 2000), false},
                    FilterCase{"half_the_page", box(0, 0, 520, 300, 150000), false}),
    [](const testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

TEST(MedianHeight, InterpolatesWithinThePixel) {
    EXPECT_EQ(median_height({}), 0.0f);
    // All 10 high: exactly 10.
    EXPECT_FLOAT_EQ(median_height({box(0, 0, 10, 5, 20), box(0, 0, 10, 5, 20)}), 10.0f);
    // Half 10, half 11 (one height of random phase on the pixel grid): 10.5.
    EXPECT_FLOAT_EQ(median_height({box(0, 0, 10, 5, 20), box(0, 0, 11, 5, 20), box(0, 0, 11, 5, 20),
                                   box(0, 0, 10, 5, 20)}),
                    10.5f);
    // Outliers do not move it: 1, 10, 10, 10, 90.
    EXPECT_FLOAT_EQ(median_height({box(0, 0, 1, 5, 5), box(0, 0, 10, 5, 20), box(0, 0, 10, 5, 20),
                                   box(0, 0, 10, 5, 20), box(0, 0, 90, 5, 200)}),
                    10.0f);
}

// Text from 3 to 60 pixels high, level and turned, sharp and slightly blurred, on pages large
// enough for dozens of lines: the median height within 15 % of the glyphs' height (the bar) and
// at least one line of characters found.
struct HeightCase {
    double height;
    double degrees;
    double blur;
};

class TextHeight : public testing::TestWithParam<HeightCase> {};

TEST_P(TextHeight, WithinFifteenPercent) {
    const HeightCase& k = GetParam();
    test::TextPage page;
    page.height = k.height;
    page.rows = std::max(240L, static_cast<long>(k.height * 24));
    page.cols = std::max(320L, static_cast<long>(k.height * 30));
    page.margin = 2.0 * k.height;
    page.degrees = k.degrees;
    page.supersample = 3;
    const GrayImage gray = test::render(page, k.blur);
    const TextMeasures m = measure_text(gray, test::known_levels(page.ink, page.paper));
    EXPECT_GE(m.components, 10);
    EXPECT_NEAR(m.height_px, k.height, 0.15 * k.height)
        << "height " << k.height << " at " << k.degrees << " degrees, blur " << k.blur;
}

INSTANTIATE_TEST_SUITE_P(
    Heights, TextHeight,
    testing::Values(HeightCase{3, 0, 0}, HeightCase{4, 0, 0}, HeightCase{5, 0, 0.5},
                    HeightCase{6, 0, 0}, HeightCase{8, 1, 0}, HeightCase{10, 0, 0.8},
                    HeightCase{12, -2, 0}, HeightCase{16, 0, 0}, HeightCase{20, 3, 1.0},
                    HeightCase{24, 0, 0}, HeightCase{31, 0, 0}, HeightCase{40, -1, 0},
                    HeightCase{48, 0, 2.0}, HeightCase{60, 0, 0}, HeightCase{60, 2, 0}));

// A page drawn at a scan's resolution and resampled to a lower one, as a 300-dpi page saved at
// 50 to 120 dpi: the resampling filter spreads each glyph's top and bottom over rows it only
// partly covers, which must not count as whole rows. The median height within 15 % of the
// glyphs' height after the reduction (the bar) from 3 pixels up.
struct DownscaleCase {
    const char* name;
    double height;  // glyph height after the reduction, pixels
    double factor;  // reduction
    test::Resample filter;
};

class DownscaledTextHeight : public testing::TestWithParam<DownscaleCase> {};

TEST_P(DownscaledTextHeight, WithinFifteenPercent) {
    const DownscaleCase& k = GetParam();
    test::TextPage page;
    page.height = k.height * k.factor;
    page.rows = static_cast<long>(std::max(240.0, k.height * 24) * k.factor);
    page.cols = static_cast<long>(std::max(320.0, k.height * 30) * k.factor);
    page.margin = 2.0 * page.height;
    // Lines whose tops fall at every phase on the reduced page's rows.
    page.pitch_share = 2.37;
    page.supersample = 2;
    long rows = 0, cols = 0;
    const std::vector<double> small = test::downscale(test::render_float(page), page.rows,
                                                      page.cols, k.factor, k.filter, &rows, &cols);
    const GrayImage gray = test::to_gray_image(small, rows, cols);
    const TextMeasures m = measure_text(gray, test::known_levels(page.ink, page.paper));
    EXPECT_GE(m.components, 10);
    EXPECT_NEAR(m.height_px, k.height, 0.15 * k.height)
        << k.height << " px after a reduction by " << k.factor;
}

INSTANTIATE_TEST_SUITE_P(
    Heights, DownscaledTextHeight,
    testing::Values(DownscaleCase{"h3_area_x6", 3.0, 6.0, test::Resample::area},
                    DownscaleCase{"h3_2_lanczos_x4", 3.2, 4.0, test::Resample::lanczos3},
                    DownscaleCase{"h3_6_lanczos_x6", 3.6, 6.0, test::Resample::lanczos3},
                    DownscaleCase{"h4_3_area_x2_5", 4.3, 2.5, test::Resample::area},
                    DownscaleCase{"h4_5_lanczos_x5", 4.5, 5.0, test::Resample::lanczos3},
                    DownscaleCase{"h5_4_lanczos_x2_5", 5.4, 2.5, test::Resample::lanczos3},
                    DownscaleCase{"h6_2_area_x4", 6.2, 4.0, test::Resample::area},
                    DownscaleCase{"h7_lanczos_x3", 7.0, 3.0, test::Resample::lanczos3},
                    DownscaleCase{"h7_7_lanczos_x2_5", 7.7, 2.5, test::Resample::lanczos3}),
    [](const testing::TestParamInfo<DownscaleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::assess
