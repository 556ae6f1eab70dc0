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

}  // namespace
}  // namespace velmora::assess
