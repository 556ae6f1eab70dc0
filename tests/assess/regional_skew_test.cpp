// The text lines' angle in each half of the page: a page in perspective turns its halves'
// lines apart, a flat turned page turns them alike, a half without enough text is not measured.
#include <gtest/gtest.h>

#include <cmath>

#include "assess/page_measures.h"
#include "assess/text_ops.h"
#include "assess/verdict.h"
#include "text_page.h"

namespace velmora::assess {
namespace {

constexpr double degrees_per_radian = 180.0 / 3.14159265358979323846;
enum { top, bottom, left, right };

test::TextPage page_of_text() {
    test::TextPage page;
    page.rows = 700;
    page.cols = 1000;
    page.height = 14.0;
    page.margin = 40.0;
    page.supersample = 2;
    return page;
}

// Photographed at an angle about a vertical axis (the right side farther): a line at v0 from
// the centre is shown at atan(g v0), so the top half's lines turn clockwise, the bottom half's
// counter-clockwise, each half by the angle of its middle line (a quarter of the text's rows
// from the centre) where its lines fan out over less than 3 degrees. Left and right halves
// hold the whole fan: their angles lie within it.
TEST(RegionalSkew, AKeystoneTurnsTheTopAndBottomHalvesApart) {
    for (const double g : {1.0e-4, 1.5e-4}) {
        SCOPED_TRACE(g);
        const test::TextPage page = page_of_text();
        const GrayImage gray = test::render_keystone(page, g);
        const TextMeasures m = measure_text(gray, test::known_levels(page.ink, page.paper));
        const double half_text = 0.5 * static_cast<double>(page.rows) - page.margin;
        const double middle = std::atan(g * 0.5 * half_text) * degrees_per_radian;
        const double outer = std::atan(g * half_text) * degrees_per_radian;
        for (int r = 0; r < 4; ++r) ASSERT_TRUE(m.region_measured[r]) << r;
        EXPECT_NEAR(m.region_skew[top], -middle, 0.5);
        EXPECT_NEAR(m.region_skew[bottom], middle, 0.5);
        EXPECT_LE(std::fabs(m.region_skew[left]), outer);
        EXPECT_LE(std::fabs(m.region_skew[right]), outer);
        EXPECT_NEAR(m.skew_spread, 2.0 * middle, 1.0);
    }
}

// The verdict at the defaults: a strong keystone (lines from -5.3 to 5.3 degrees) is
// perspective with its worst half as the finding; the same page flat is ready.
TEST(RegionalSkew, AStrongKeystoneIsPerspective) {
    const test::TextPage page = page_of_text();
    const VelmoraAssessSettings s = default_assess_settings();
    const PageAssessment warped = assess_page(test::render_keystone(page, 3.0e-4), s);
    EXPECT_EQ(warped.assessment.reasons & (1u << VELMORA_REASON_PERSPECTIVE),
              1u << VELMORA_REASON_PERSPECTIVE);
    EXPECT_GT(warped.assessment.skew_spread_degrees, s.max_skew_spread_degrees);
    ASSERT_FALSE(warped.findings.empty());
    EXPECT_EQ(warped.findings.back().tag, VELMORA_DEFECT_PERSPECTIVE);
    ASSERT_EQ(warped.findings.back().rects.size(), 1u);
    const dlib::rectangle half = warped.findings.back().rects[0];
    EXPECT_EQ(half.area(), 350u * 1000u);  // one half of the 700 x 1000 page

    const PageAssessment flat = assess_page(test::render(page), s);
    EXPECT_EQ(flat.assessment.reasons & (1u << VELMORA_REASON_PERSPECTIVE), 0u);
    EXPECT_LT(flat.assessment.skew_spread_degrees, 0.4f);
}

// A flat page turned evenly: every half at the page's angle, a spread near 0.
TEST(RegionalSkew, AFlatTurnedPageTurnsEveryHalfAlike) {
    for (const double degrees : {0.0, -3.5, 6.0}) {
        SCOPED_TRACE(degrees);
        test::TextPage page = page_of_text();
        page.margin = 80.0;  // the turned text stays inside the page
        page.degrees = degrees;
        const GrayImage gray = test::render(page);
        const TextMeasures m = measure_text(gray, test::known_levels(page.ink, page.paper));
        for (int r = 0; r < 4; ++r) {
            ASSERT_TRUE(m.region_measured[r]) << r;
            EXPECT_NEAR(m.region_skew[r], degrees, 0.3) << r;
        }
        EXPECT_LT(m.skew_spread, 0.4f);
    }
}

// Two lines at the top: the bottom half holds no text and is not measured; the other halves
// are, and the spread is theirs.
TEST(RegionalSkew, AHalfWithTooLittleTextIsNotMeasured) {
    test::TextPage page = page_of_text();
    page.line_count = 2;
    const GrayImage gray = test::render(page);
    const TextMeasures m = measure_text(gray, test::known_levels(page.ink, page.paper));
    ASSERT_GT(m.components, 0);
    EXPECT_FALSE(m.region_measured[bottom]);
    EXPECT_EQ(m.region_skew[bottom], 0.0f);
    EXPECT_TRUE(m.region_measured[top] && m.region_measured[left] && m.region_measured[right]);
    EXPECT_LT(m.skew_spread, 0.4f);

    // Characters of one half alone: nothing to compare, a spread of 0.
    std::vector<InkComponent> characters;
    for (int k = 0; k < 60; ++k) {
        InkComponent c;
        c.left = 20 + 15 * (k % 30);
        c.right = c.left + 10;
        c.top = 20 + 40 * (k / 30);
        c.bottom = c.top + 14;
        c.area = 80;
        characters.push_back(c);
    }
    const RegionalSkew few = regional_skew(characters, 15.0f, 1000, 1000);
    EXPECT_TRUE(few.measured[top] && few.measured[left]);
    EXPECT_FALSE(few.measured[bottom] || few.measured[right]);
    EXPECT_EQ(few.spread, 0.0f);
}

}  // namespace
}  // namespace velmora::assess
