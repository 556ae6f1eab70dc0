// The verdict: each reason from its own measure, none of the text reasons without text, a
// score that falls with every measure, and the findings of the reasons found.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "assess/verdict.h"
#include "assess_settings.h"
#include "velmora_ocr_core.h"

namespace {

using namespace velmora::assess;

// Measures of a good page, every one well inside its threshold of logic_settings().
struct Page {
    Levels levels;
    TextMeasures text;
    LightMeasures light;
    Page() {
        levels.paper = 220.0f;
        levels.ink = 30.0f;
        levels.noise_sigma = 3.0f;
        levels.ink_fraction = 0.08f;
        text.components = 900;
        text.height_px = 24.0f;
        text.sharpness = 12.0f;
        text.directional_sharpness = 1.0f;
        text.skew_degrees = 0.2f;
        for (int& m : text.margin) m = 60;
    }
    PageAssessment judged(const VelmoraAssessSettings& s = velmora::test::logic_settings()) const {
        return judge(levels, text, light, s, 1000, 800);
    }
};

TEST(Judge, AGoodPageIsReadyWithAHighScore) {
    const PageAssessment page = Page().judged();
    EXPECT_EQ(page.assessment.ready, 1);
    EXPECT_EQ(page.assessment.reasons, 0u);
    EXPECT_GT(page.assessment.score, 0.99f);
    EXPECT_TRUE(page.findings.empty());
    EXPECT_EQ(page.assessment.contrast, 190.0f);
    EXPECT_NEAR(page.assessment.contrast_to_noise, 190.0f / 3.0f, 1e-4);
    EXPECT_EQ(page.assessment.margin_right, 60);
}

// Each case moves one measure past its threshold and must give exactly its reason.
struct ReasonCase {
    const char* name;
    int reason;
    std::function<void(Page&)> spoil;
};

TEST(Judge, EachMeasurePastItsThresholdGivesItsReasonAlone) {
    const ReasonCase cases[] = {
        {"sharpness", VELMORA_REASON_BLURRED, [](Page& p) { p.text.sharpness = 2.0f; }},
        {"direction", VELMORA_REASON_MOTION_BLUR,
         [](Page& p) { p.text.directional_sharpness = 0.3f; }},
        {"cnr", VELMORA_REASON_NOISY, [](Page& p) { p.levels.noise_sigma = 60.0f; }},
        {"specks", VELMORA_REASON_NOISY, [](Page& p) { p.light.speck_density = 5000.0f; }},
        {"paper", VELMORA_REASON_DARK,
         [](Page& p) { p.levels.paper = 92.0f, p.levels.ink = 10.0f; }},
        {"shadow", VELMORA_REASON_DARK, [](Page& p) { p.light.dark_fraction = 0.2f; }},
        {"border", VELMORA_REASON_DARK,
         [](Page& p) { p.light.dark_border[3] = 0.15f, p.light.dark_border_px[3] = 150; }},
        {"contrast", VELMORA_REASON_FAINT,
         [](Page& p) { p.levels.ink = 200.0f, p.levels.noise_sigma = 1.0f; }},
        {"height", VELMORA_REASON_TEXT_TOO_SMALL, [](Page& p) { p.text.height_px = 3.4f; }},
        {"skew", VELMORA_REASON_SKEWED, [](Page& p) { p.text.skew_degrees = -4.1f; }},
        {"margin", VELMORA_REASON_TEXT_CUTOFF, [](Page& p) { p.text.margin[2] = 0; }},
        {"cut", VELMORA_REASON_TEXT_CUTOFF,
         [](Page& p) { p.text.text_cutoff_edges = VELMORA_EDGE_TOP; }},
        {"document", VELMORA_REASON_DOCUMENT_CUTOFF,
         [](Page& p) {
             p.light.document_cutoff_edges = VELMORA_EDGE_LEFT;
             p.text.margin[0] = 20;  // the text within a text height (24 px) of the edge
         }},
        {"glare", VELMORA_REASON_GLARE, [](Page& p) { p.light.glare_fraction = 0.03f; }},
        {"light", VELMORA_REASON_UNEVEN_LIGHTING, [](Page& p) { p.light.lighting_spread = 0.5f; }},
        {"perspective", VELMORA_REASON_PERSPECTIVE, [](Page& p) { p.text.skew_spread = 2.5f; }},
    };
    for (const ReasonCase& k : cases) {
        SCOPED_TRACE(k.name);
        Page page;
        k.spoil(page);
        const VelmoraAssessment a = page.judged().assessment;
        EXPECT_EQ(a.reasons, 1u << k.reason);
        EXPECT_EQ(a.ready, 0);
        EXPECT_GE(a.score, 0.0f);
        EXPECT_LE(a.score, 1.0f);
    }
}

// The paper runs off an edge: a cut-off document only where the text comes within a text height
// of that edge (a cut margin, a dark scanner border or a tilted shot's corner loses no text).
TEST(Judge, DocumentCutOffOnlyWhereTheTextComesNearTheEdge) {
    struct Case {
        const char* name;
        std::uint32_t paper_edges;
        int margins[4];  // left, top, right, bottom
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"margin only", VELMORA_EDGE_LEFT, {60, 60, 60, 60}, 0u},
        {"text at a text height", VELMORA_EDGE_LEFT, {24, 60, 60, 60}, VELMORA_EDGE_LEFT},
        {"text just beyond it", VELMORA_EDGE_LEFT, {25, 60, 60, 60}, 0u},
        {"near another edge", VELMORA_EDGE_TOP, {0, 60, 60, 60}, 0u},
        {"two edges, one near",
         VELMORA_EDGE_TOP | VELMORA_EDGE_RIGHT,
         {60, 90, 3, 60},
         VELMORA_EDGE_RIGHT},
        {"no text", VELMORA_EDGE_LEFT, {-1, -1, -1, -1}, 0u},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Page page;
        page.light.document_cutoff_edges = k.paper_edges;
        for (int e = 0; e < 4; ++e) page.text.margin[e] = k.margins[e];
        if (k.margins[0] < 0) page.text.components = 0;
        const VelmoraAssessment a = page.judged().assessment;
        EXPECT_EQ(a.document_cutoff_edges, k.expected);
        EXPECT_EQ((a.reasons >> VELMORA_REASON_DOCUMENT_CUTOFF) & 1u, k.expected != 0 ? 1u : 0u);
    }
}

TEST(Judge, APageWithoutTextIsNotBlurredSmallOrSkewed) {
    Page page;
    page.text = TextMeasures{};  // components 0, sharpness 0, height 0
    page.text.skew_degrees = 30.0f;
    page.levels.ink = page.levels.paper;  // blank: no contrast
    page.levels.ink_fraction = 0.0f;
    const VelmoraAssessment a = page.judged().assessment;
    EXPECT_EQ(a.reasons, 0u);
    EXPECT_EQ(a.ready, 1);
    EXPECT_EQ(a.text_components, 0);
    // Its photometric reasons still count.
    page.light.glare_fraction = 0.1f;
    page.levels.paper = 50.0f;
    EXPECT_EQ(page.judged().assessment.reasons,
              (1u << VELMORA_REASON_GLARE) | (1u << VELMORA_REASON_DARK));
}

TEST(Judge, AFewWordsBetweenTheSampledRowsAreNotFaint) {
    Page page;
    page.levels.ink = page.levels.paper;  // no ink pixel on the sampled rows
    page.levels.ink_fraction = 0.0f;
    page.text.components = 3;
    EXPECT_EQ(page.judged().assessment.reasons, 0u);
    page.levels.ink = 200.0f;  // measured, and faint
    EXPECT_EQ(page.judged().assessment.reasons, 1u << VELMORA_REASON_FAINT);
}

TEST(Judge, ScoreFallsWithEveryMeasureAndSettingsMoveTheLine) {
    float last = 2.0f;
    for (float height = 30.0f; height >= 0.0f; height -= 0.5f) {
        Page page;
        page.text.height_px = height;
        const float score = page.judged().assessment.score;
        EXPECT_LE(score, last) << height;
        last = score;
    }
    EXPECT_LT(last, 1.0f);
    last = 2.0f;
    for (float skew = 0.0f; skew <= 20.0f; skew += 0.25f) {
        Page page;
        page.text.skew_degrees = skew;
        const float score = page.judged().assessment.score;
        EXPECT_LE(score, last) << skew;
        last = score;
    }
    Page tilted;
    tilted.text.skew_degrees = 3.0f;
    VelmoraAssessSettings lenient = velmora::test::logic_settings();
    lenient.max_skew_degrees = 5.0f;
    EXPECT_EQ(tilted.judged().assessment.ready, 0);
    EXPECT_EQ(tilted.judged(lenient).assessment.ready, 1);
    // A threshold of 0 for a minimum judges nothing.
    Page small;
    small.text.height_px = 2.0f;
    lenient.min_text_height_px = 0.0f;
    EXPECT_EQ(small.judged(lenient).assessment.reasons, 0u);
}

TEST(Judge, FindingsComeWithTheirReasonsOnly) {
    Page page;
    page.light.glare.emplace_back(10, 20, 110, 220);
    page.light.shadow.emplace_back(0, 0, 99, 99);
    EXPECT_TRUE(page.judged().findings.empty());  // measures inside the thresholds

    page.light.glare_fraction = 0.05f;
    page.light.lighting_spread = 0.6f;
    page.text.margin[0] = 0;  // ink on the left edge, no strip from the text measures
    const PageAssessment judged = page.judged();
    ASSERT_EQ(judged.findings.size(), 3u);
    EXPECT_EQ(judged.findings[0].tag, VELMORA_DEFECT_GLARE);
    EXPECT_EQ(judged.findings[1].tag, VELMORA_DEFECT_SHADOW);
    EXPECT_EQ(judged.findings[2].tag, VELMORA_DEFECT_TEXT_CUTOFF);
    ASSERT_EQ(judged.findings[2].rects.size(), 1u);
    EXPECT_EQ(judged.findings[2].rects[0], dlib::rectangle(0, 0, 0, 999));
    EXPECT_EQ(judged.assessment.text_cutoff_edges, VELMORA_EDGE_LEFT);
}

// A dark band over its threshold is dark, with its strip along the whole edge among the shadows;
// a band within it is neither.
TEST(Judge, ADarkBorderIsDarkWithItsBand) {
    Page page;
    page.light.shadow.emplace_back(300, 300, 399, 399);
    page.light.dark_border[0] = 0.09f;  // 72 of 800 columns: within 0.1
    page.light.dark_border_px[0] = 72;
    EXPECT_EQ(page.judged().assessment.reasons, 0u);
    EXPECT_TRUE(page.judged().findings.empty());

    page.light.dark_border[2] = 0.125f;  // 100 of 800 columns
    page.light.dark_border_px[2] = 100;
    page.light.dark_border[1] = 0.2f;  // 200 of 1000 rows
    page.light.dark_border_px[1] = 200;
    const PageAssessment judged = page.judged();
    EXPECT_EQ(judged.assessment.reasons, 1u << VELMORA_REASON_DARK);
    EXPECT_EQ(judged.assessment.dark_border_left, 0.09f);
    EXPECT_EQ(judged.assessment.dark_border_top, 0.2f);
    EXPECT_EQ(judged.assessment.dark_border_right, 0.125f);
    EXPECT_EQ(judged.assessment.dark_border_bottom, 0.0f);
    EXPECT_LT(judged.assessment.score, Page().judged().assessment.score);
    ASSERT_EQ(judged.findings.size(), 1u);
    EXPECT_EQ(judged.findings[0].tag, VELMORA_DEFECT_SHADOW);
    ASSERT_EQ(judged.findings[0].rects.size(), 3u);
    EXPECT_EQ(judged.findings[0].rects[0], dlib::rectangle(300, 300, 399, 399));
    EXPECT_EQ(judged.findings[0].rects[1], dlib::rectangle(0, 0, 799, 199));    // top
    EXPECT_EQ(judged.findings[0].rects[2], dlib::rectangle(700, 0, 799, 999));  // right
}

// Halves' angles apart beyond the threshold (2 degrees): perspective, with the half farthest from
// the page's angle as its finding; an unmeasured half is VELMORA_SKEW_UNMEASURED and never the
// finding; within the
// threshold, no reason and no finding.
TEST(Judge, APerspectiveFindsTheHalfFarthestFromThePage) {
    Page page;
    page.text.skew_degrees = 0.5f;
    const float angles[4] = {-0.8f, 2.0f, 0.4f, 0.6f};  // top, bottom, left, right
    for (int r = 0; r < 4; ++r) {
        page.text.region_skew[r] = angles[r];
        page.text.region_measured[r] = true;
    }
    page.text.region_measured[0] = false;  // the top not measured
    page.text.skew_spread = 1.6f;          // 2.0 - 0.4
    PageAssessment judged = page.judged();
    EXPECT_EQ(judged.assessment.reasons, 0u);
    EXPECT_TRUE(judged.findings.empty());
    EXPECT_EQ(judged.assessment.skew_top_degrees, VELMORA_SKEW_UNMEASURED);
    EXPECT_EQ(judged.assessment.skew_bottom_degrees, 2.0f);
    EXPECT_EQ(judged.assessment.skew_left_degrees, 0.4f);
    EXPECT_EQ(judged.assessment.skew_right_degrees, 0.6f);
    EXPECT_EQ(judged.assessment.skew_spread_degrees, 1.6f);

    page.text.region_measured[0] = true;
    page.text.skew_spread = 2.8f;  // 2.0 - -0.8
    judged = page.judged();
    EXPECT_EQ(judged.assessment.reasons, 1u << VELMORA_REASON_PERSPECTIVE);
    EXPECT_EQ(judged.assessment.skew_top_degrees, -0.8f);
    ASSERT_EQ(judged.findings.size(), 1u);
    EXPECT_EQ(judged.findings[0].tag, VELMORA_DEFECT_PERSPECTIVE);
    ASSERT_EQ(judged.findings[0].rects.size(), 1u);
    EXPECT_EQ(judged.findings[0].rects[0], dlib::rectangle(0, 500, 799, 999));  // the bottom
    page.text.region_skew[2] = -2.0f;  // the left now farthest, 2.5 from the page
    EXPECT_EQ(page.judged().findings[0].rects[0], dlib::rectangle(0, 0, 399, 999));

    // A page without text has no perspective, whatever the spread.
    page.text.components = 0;
    EXPECT_EQ(page.judged().assessment.reasons & (1u << VELMORA_REASON_PERSPECTIVE), 0u);
}

// At each preset's defaults, over pages whose measures wander over their whole ranges: a page is
// ready exactly when no limit is crossed and the score reaches min_expected_accuracy, and a
// page sent back always has a reason.
TEST(Judge, ReadyExactlyWhenThePredictionReachesItsThreshold) {
    std::uint32_t state = 12345u;
    auto uniform = [&state](float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (std::int32_t engine = 0; engine < VELMORA_ENGINE_COUNT; ++engine) {
        const VelmoraAssessSettings s = default_assess_settings(engine);
        int ready = 0, by_prediction = 0;
        for (int k = 0; k < 4000; ++k) {
            Page p;
            p.text.height_px = uniform(2.0f, 40.0f);
            p.text.sharpness = uniform(1.0f, 16.0f);
            p.text.directional_sharpness = uniform(0.2f, 1.0f);
            p.text.skew_degrees = uniform(-3.0f, 3.0f);
            p.text.skew_spread = uniform(0.0f, 2.0f);
            p.levels.ink = uniform(0.0f, 120.0f);
            p.levels.paper = uniform(150.0f, 255.0f);
            p.levels.noise_sigma = uniform(0.0f, 20.0f);
            p.light.lighting_spread = uniform(0.0f, 0.4f);
            p.light.glare_fraction = uniform(0.0f, 0.03f);
            const VelmoraAssessment a = p.judged(s).assessment;
            ASSERT_GE(a.score, 0.0f);
            ASSERT_LE(a.score, 1.0f);
            if (a.ready) {
                ++ready;
                ASSERT_EQ(a.reasons, 0u);
                ASSERT_GE(a.score, s.min_expected_accuracy) << k;
            } else {
                ASSERT_NE(a.reasons, 0u) << k;
            }
            if (a.score < s.min_expected_accuracy) ++by_prediction;
        }
        // The sweep covers both sides of the line.
        EXPECT_GT(ready, 100) << engine;
        EXPECT_GT(by_prediction, 100) << engine;
    }
}

// Below its threshold the prediction names the measures that lower it most, each by its reason,
// even where each measure lies inside its own limit.
TEST(Judge, APredictionShortOfItsThresholdNamesItsLargestPenalties) {
    VelmoraAssessSettings s = velmora::test::logic_settings();
    Page page;
    page.text.sharpness = 4.5f;  // inside min_sharpness 4, yet a soft page
    const float soft = page.judged(s).assessment.score;
    ASSERT_LT(soft, 1.0f);
    EXPECT_EQ(page.judged(s).assessment.ready, 1);  // the prediction does not judge (0)
    s.min_expected_accuracy = std::nextafter(soft, 2.0f);
    const VelmoraAssessment a = page.judged(s).assessment;
    EXPECT_EQ(a.ready, 0);
    EXPECT_EQ(a.reasons, 1u << VELMORA_REASON_BLURRED);
    EXPECT_EQ(a.score, soft);  // the threshold never changes the score
    s.min_expected_accuracy = soft;
    EXPECT_EQ(page.judged(s).assessment.ready, 1);
}

}  // namespace
