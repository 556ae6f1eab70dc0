// The reasons' keys against the table every front end uses, and the sentences with their
// measures.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "assess/advice.h"
#include "assess/verdict.h"
#include "assess_settings.h"

namespace {

using namespace velmora::assess;

TEST(ReasonKey, TheTableOfKeys) {
    const struct {
        int code;
        const char* key;
    } table[] = {
        {VELMORA_REASON_BLURRED, "blurred"},
        {VELMORA_REASON_MOTION_BLUR, "motion_blur"},
        {VELMORA_REASON_NOISY, "noisy"},
        {VELMORA_REASON_DARK, "dark"},
        {VELMORA_REASON_FAINT, "faint"},
        {VELMORA_REASON_TEXT_TOO_SMALL, "text_too_small"},
        {VELMORA_REASON_SKEWED, "skewed"},
        {VELMORA_REASON_TEXT_CUTOFF, "text_cutoff"},
        {VELMORA_REASON_DOCUMENT_CUTOFF, "document_cutoff"},
        {VELMORA_REASON_GLARE, "glare"},
        {VELMORA_REASON_UNEVEN_LIGHTING, "uneven_lighting"},
        {VELMORA_REASON_PERSPECTIVE, "perspective"},
    };
    static_assert(sizeof table / sizeof table[0] == VELMORA_REASON_COUNT);
    for (const auto& row : table) EXPECT_STREQ(reason_key(row.code), row.key);
    EXPECT_EQ(reason_key(-1), nullptr);
    EXPECT_EQ(reason_key(VELMORA_REASON_COUNT), nullptr);
}

TEST(ReasonAdvice, SentencesCarryTheirMeasures) {
    const VelmoraAssessSettings s = velmora::test::logic_settings();
    VelmoraAssessment a{};
    a.text_height_px = 3.4f;
    a.skew_degrees = -4.14f;
    a.text_cutoff_edges = VELMORA_EDGE_RIGHT;
    a.document_cutoff_edges = VELMORA_EDGE_LEFT | VELMORA_EDGE_TOP | VELMORA_EDGE_BOTTOM;
    a.glare_fraction = 0.03f;
    a.paper_level = 92.0f;
    a.lighting_spread = 0.42f;
    a.contrast = 31.0f;
    a.contrast_to_noise = 2.06f;
    a.speck_density = 5200.0f;
    EXPECT_EQ(reason_advice(VELMORA_REASON_TEXT_TOO_SMALL, a, s),
              "text 3.4 px high: scan at 2.4 times the resolution or more, or move closer");
    EXPECT_EQ(reason_advice(VELMORA_REASON_SKEWED, a, s), "page tilted 4.1\xC2\xB0: straighten it");
    EXPECT_EQ(reason_advice(VELMORA_REASON_TEXT_CUTOFF, a, s),
              "text touches the right edge: leave a margin around the text");
    EXPECT_EQ(reason_advice(VELMORA_REASON_DOCUMENT_CUTOFF, a, s),
              "the page runs off the left, top and bottom edges: move back to take in the whole "
              "page");
    EXPECT_EQ(reason_advice(VELMORA_REASON_GLARE, a, s),
              "glare over 3 % of the page: avoid direct light");
    EXPECT_EQ(reason_advice(VELMORA_REASON_DARK, a, s), "paper level 92: add more light");
    EXPECT_EQ(reason_advice(VELMORA_REASON_UNEVEN_LIGHTING, a, s),
              "paper level varies by 42 % over the page: light the page evenly");
    a.skew_spread_degrees = 6.24f;
    EXPECT_EQ(reason_advice(VELMORA_REASON_PERSPECTIVE, a, s),
              "text lines turn 6.2\xC2\xB0 across the page: hold the phone parallel to the page");
    EXPECT_EQ(reason_advice(VELMORA_REASON_FAINT, a, s),
              "faint print, contrast 31 gray levels (40 wanted): scan darker or use a better "
              "original");
    EXPECT_EQ(reason_advice(VELMORA_REASON_NOISY, a, s),
              "noisy picture, contrast to noise 2.1 (4 wanted): add more light");
    // The variant follows the measure that crossed its line.
    a.contrast_to_noise = 30.0f;
    EXPECT_EQ(reason_advice(VELMORA_REASON_NOISY, a, s),
              "5200 specks per million pixels: clean the scanner glass or the lens");
    a.paper_level = 200.0f;
    a.dark_fraction = 0.125f;
    EXPECT_EQ(reason_advice(VELMORA_REASON_DARK, a, s),
              "shadow over 12.5 % of the page: light the page evenly");
    // Dark bands over their threshold (0.1), named by their edges, the widest's share.
    a.dark_fraction = 0.0f;
    a.dark_border_left = 0.08f;  // within it: not named
    a.dark_border_top = 0.15f;
    a.dark_border_bottom = 0.225f;
    EXPECT_EQ(reason_advice(VELMORA_REASON_DARK, a, s),
              "dark border along the top and bottom edges, 22.5 % of the page wide: close the "
              "scanner lid or crop the border");
    // A dark paper is said first.
    a.paper_level = 92.0f;
    EXPECT_EQ(reason_advice(VELMORA_REASON_DARK, a, s), "paper level 92: add more light");
}

// A reason the prediction gives while each measure is inside its own limit: the sentence names
// the measure, never a limit the page meets, and for a reason of several measures the one
// nearest its limit.
TEST(ReasonAdvice, APredictedReasonNamesNoLimitThePageMeets) {
    const VelmoraAssessSettings s = velmora::test::logic_settings();
    VelmoraAssessment a{};
    a.sharpness = 4.6f;
    a.directional_sharpness = 0.7f;
    a.text_height_px = 9.0f;
    a.contrast = 52.0f;
    a.contrast_to_noise = 5.0f;
    a.speck_density = 200.0f;
    a.paper_level = 180.0f;
    a.dark_fraction = 0.02f;
    a.dark_border_right = 0.09f;  // 0.9 of its limit 0.1: nearer than the paper or the shadow
    const struct {
        int reason;
        const char* sentence;
    } cases[] = {
        {VELMORA_REASON_BLURRED,
         "text blurred (sharpness 4.6): focus, and hold the camera and the page still"},
        {VELMORA_REASON_MOTION_BLUR,
         "text smeared in one direction (directional sharpness 0.7): hold the camera still"},
        {VELMORA_REASON_TEXT_TOO_SMALL,
         "text 9 px high: scan at a higher resolution, or move closer"},
        {VELMORA_REASON_FAINT,
         "faint print, contrast 52 gray levels: scan darker or use a better original"},
        {VELMORA_REASON_NOISY, "noisy picture, contrast to noise 5: add more light"},
        {VELMORA_REASON_DARK,
         "dark border along the right edge, 9 % of the page wide: close the scanner lid or crop "
         "the border"},
    };
    for (const auto& c : cases) EXPECT_EQ(reason_advice(c.reason, a, s), c.sentence);
    // Part of the text faint while the page's contrast suffices: the tiles are said.
    a.faint_text_share = 0.14f;
    a.tile_contrast_low = 12.0f;
    EXPECT_EQ(reason_advice(VELMORA_REASON_FAINT, a, s),
              "faint text over 14 % of the text (contrast down to 12 gray levels): light the "
              "page evenly, without glare");
    a.speck_density = 950.0f;  // 0.95 of its limit, the contrast to noise 0.8 of its
    EXPECT_EQ(reason_advice(VELMORA_REASON_NOISY, a, s),
              "950 specks per million pixels: clean the scanner glass or the lens");
}

TEST(ReasonAdvice, NumbersIgnoreTheLocale) {
    // A locale with a decimal comma, where the system has one.
    const char* found = nullptr;
    // Falls back to C.UTF-8, which has a decimal point, so the comma is only exercised where a
    // German or French locale is installed.
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "C.UTF-8"}) {
        if ((found = std::setlocale(LC_ALL, name)) != nullptr) break;
    }
    VelmoraAssessment a{};
    a.text_height_px = 3.4f;
    const std::string sentence =
        reason_advice(VELMORA_REASON_TEXT_TOO_SMALL, a, velmora::test::logic_settings());
    // The locale is process-wide, so it is put back before the check and for later tests.
    std::setlocale(LC_ALL, "C");
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test.
    EXPECT_EQ(sentence.rfind("text 3.4 px high", 0), 0u) << (found ? found : "no locale");
}

}  // namespace
