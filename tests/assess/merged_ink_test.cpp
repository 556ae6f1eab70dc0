// Merged characters: which components count as the text's ink and which of it as merged, and on
// drawn pages the share that grows with the blur, agrees across resolutions for the same blur in
// millimetres, stays at zero on sharp text and is zero without text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assess/page_measures.h"
#include "assess/text_ops.h"
#include "text_page.h"

namespace velmora::assess {
namespace {

InkComponent box(std::int32_t height, std::int32_t width, std::int64_t area) {
    InkComponent c;
    c.top = 10;
    c.left = 20;
    c.bottom = 10 + height - 1;
    c.right = 20 + width - 1;
    c.area = area;
    return c;
}

struct ComponentCase {
    std::string what;
    std::vector<InkComponent> components;
    float height;
    float expected;
};

class WhichInkIsMerged : public testing::TestWithParam<ComponentCase> {};

// Text height 10 throughout, beside a letter of 10 x 6 px with 30 ink pixels.
TEST_P(WhichInkIsMerged, ShareOfTheTextsInk) {
    const ComponentCase& c = GetParam();
    EXPECT_FLOAT_EQ(merged_ink_fraction(c.components, c.height), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WhichInkIsMerged,
    testing::Values(
        ComponentCase{"a solid blob 3 heights wide",
                      {box(10, 6, 30), box(12, 30, 270)},
                      10.0f,
                      270.0f / 300.0f},
        // Just over twice the height and just over half its box: merged; at exactly either
        // bound: not.
        ComponentCase{
            "just over both bounds", {box(10, 6, 30), box(10, 21, 106)}, 10.0f, 106.0f / 136.0f},
        ComponentCase{
            "exactly twice the height wide", {box(10, 6, 30), box(10, 20, 150)}, 10.0f, 0.0f},
        ComponentCase{"exactly half its box", {box(10, 6, 30), box(10, 30, 150)}, 10.0f, 0.0f},
        // A sharp word of touching letters fills a third of its box.
        ComponentCase{
            "a word of touching letters", {box(10, 6, 30), box(10, 40, 130)}, 10.0f, 0.0f},
        // Neither the text's ink nor merged: a rule (low), a dot (low), a frame or band (over
        // three heights).
        ComponentCase{"rules, dots and bands left out",
                      {box(10, 6, 30), box(12, 30, 270), box(4, 300, 1200), box(3, 3, 9),
                       box(31, 400, 12000)},
                      10.0f,
                      270.0f / 300.0f},
        ComponentCase{"lines run together, three heights high",
                      {box(10, 6, 30), box(30, 50, 1000)},
                      10.0f,
                      1000.0f / 1030.0f},
        ComponentCase{"letters only", {box(10, 6, 30), box(9, 5, 25), box(14, 7, 40)}, 10.0f, 0.0f},
        ComponentCase{"no component", {}, 10.0f, 0.0f},
        ComponentCase{"no text height", {box(12, 30, 270)}, 0.0f, 0.0f}));

// A page 60 x 45 mm of text 2.5 mm high with gaps of 0.15 of it between glyphs (as close as
// print), drawn at dpi and blurred by a Gaussian of blur_mm.
TextMeasures measure_at(double blur_mm, double dpi) {
    const double px = dpi / 25.4;
    test::TextPage page;
    page.height = 2.5 * px;
    page.rows = static_cast<long>(45.0 * px);
    page.cols = static_cast<long>(60.0 * px);
    page.margin = 3.0 * px;
    page.gap_share = 0.15;
    page.supersample = 2;
    const GrayImage gray = test::render(page, blur_mm * px);
    return measure_text(gray, estimate_levels(gray));
}

// At 150 dpi the text is found at half the page's size, at 300 dpi at a quarter, so the two
// resolutions also see it through different reductions. Measured: 0 and 0 sharp and at 0.1 mm,
// 0.25 / 0.28 at 0.2 mm, 0.44 / 0.53 at 0.3 mm.
TEST(MergedInk, GrowsWithTheBlurAlikeAtTwoResolutions) {
    const double blurs[] = {0.0, 0.1, 0.2, 0.3};
    float at[2][4];
    const double dpis[2] = {150.0, 300.0};
    for (int d = 0; d < 2; ++d) {
        for (int b = 0; b < 4; ++b) {
            const TextMeasures m = measure_at(blurs[b], dpis[d]);
            ASSERT_GT(m.components, 50) << dpis[d] << " dpi, " << blurs[b] << " mm";
            at[d][b] = m.merged_ink;
        }
        const std::string where = std::to_string(static_cast<int>(dpis[d])) + " dpi";
        EXPECT_LE(at[d][0], 0.02f) << where << ": sharp text";
        EXPECT_LE(at[d][1], 0.02f) << where << ": a slight blur joins no letters";
        EXPECT_GT(at[d][2], at[d][1] + 0.15f) << where;
        EXPECT_GT(at[d][3], at[d][2] + 0.1f) << where;
    }
    for (int b = 0; b < 4; ++b) EXPECT_NEAR(at[0][b], at[1][b], 0.12f) << blurs[b] << " mm";
}

TEST(MergedInk, ZeroOnAPageWithoutText) {
    GrayImage blank;
    blank.set_size(300, 400);
    for (long r = 0; r < 300; ++r) {
        for (long c = 0; c < 400; ++c) blank[r][c] = static_cast<unsigned char>(200 + (r + c) % 3);
    }
    const TextMeasures m = measure_text(blank, estimate_levels(blank));
    EXPECT_EQ(m.components, 0);
    EXPECT_EQ(m.merged_ink, 0.0f);
}

}  // namespace
}  // namespace velmora::assess
