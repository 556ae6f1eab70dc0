// The verdicts of a handful of bundled sample pages through the library at its default
// thresholds: each page's fault is the one reason found (text this small is also too coarse to
// be sharp, see below), and the measure behind it shows the fault drawn. The same verdicts hold
// at the reasoned thresholds the calibration started from, so that a re-calibration between
// the two keeps them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "assess_settings.h"
#include "cli_support.h"
#include "image.h"
#include "velmora_ocr_core.h"

using namespace velmora_test;

namespace {

struct SampleVerdict {
    std::string file;
    std::int32_t page;  // from 0
    std::vector<int> reasons;
};

std::uint32_t bits(const std::vector<int>& reasons) {
    std::uint32_t b = 0;
    for (int r : reasons) b |= 1u << r;
    return b;
}

std::string keys(std::uint32_t reasons) {
    std::string out;
    for (int r = 0; r < VELMORA_REASON_COUNT; ++r) {
        if (reasons & (1u << r)) out += std::string(out.empty() ? "" : ",") + velmora_reason_key(r);
    }
    return out.empty() ? "(ready)" : out;
}

struct Assessed {
    VelmoraAssessment a{};
    std::vector<DefectRecord> findings;
};

Assessed assess(const velmora::cli::Image& image, const VelmoraAssessSettings& settings) {
    Assessed out;
    out.a.size = sizeof out.a;
    DefectRecord* findings = nullptr;
    std::int32_t count = 0;
    EXPECT_EQ(try_assess(image.pixels.data(), image.rows, image.cols, image.channels, &settings,
                         &out.a, &findings, &count),
              VELMORA_STATUS_OK);
    if (findings != nullptr) out.findings.assign(findings, findings + count);
    release_block(findings);
    return out;
}

const std::vector<SampleVerdict> known = {
    {"clean.png", 0, {}},
    // Bilevel fax: white paper, saturated everywhere, is paper and never glare.
    {"scan.tif", 0, {}},
    {"skewed.png", 0, {VELMORA_REASON_SKEWED}},
    // Text about 3 px high (its boxes 3.1 px): edges of at least a pixel make its sharpness (box
    // height over edge width) at most 3.1 as well, below any sharpness a page must reach.
    {"small-text.png", 0, {VELMORA_REASON_BLURRED, VELMORA_REASON_TEXT_TOO_SMALL}},
    {"glare.png", 0, {VELMORA_REASON_GLARE}},
};

TEST(SampleVerdicts, EachKnownPageGetsItsReasonsAtTheDefaultsAndTheReasonedThresholds) {
    VelmoraAssessSettings defaults;
    velmora_default_assess_settings(&defaults);
    VelmoraAssessSettings reasoned = velmora::test::logic_settings();
    // The reasoned 8 px was a height of the characters' boxes, which count the rows a glyph
    // only partly covers as whole; the coverage height reads these pages' 13 px type at 7 px,
    // its x-height (0.55 of the size), 1.5 px below the boxes. Until the thresholds are
    // calibrated again, the reasoning's line in coverage heights.
    reasoned.min_text_height_px = 6.5f;
    for (const SampleVerdict& k : known) {
        SCOPED_TRACE(k.file);
        const velmora::cli::Image image =
            velmora::cli::read_page((samples / k.file).string(), k.page);
        for (const VelmoraAssessSettings* settings :
             std::vector<const VelmoraAssessSettings*>{&defaults, &reasoned}) {
            SCOPED_TRACE(settings == &defaults ? "defaults" : "reasoned thresholds");
            const Assessed got = assess(image, *settings);
            EXPECT_EQ(keys(got.a.reasons), keys(bits(k.reasons)));
            EXPECT_EQ(got.a.ready, k.reasons.empty() ? 1 : 0);
            EXPECT_GT(got.a.text_components, 100) << "a page of text";
            // Glare is found, and located, on the glare page alone.
            const bool glare = k.file == "glare.png";
            ASSERT_EQ(got.findings.size(), glare ? 1u : 0u);
            if (glare) {
                // The burnt-out reflection drawn at columns 180..339, rows 60..179 (to the cell).
                EXPECT_EQ(got.findings[0].kind, VELMORA_DEFECT_GLARE);
                EXPECT_NEAR(got.findings[0].x, 180, 4);
                EXPECT_NEAR(got.findings[0].y, 60, 4);
                EXPECT_NEAR(got.findings[0].x + got.findings[0].width, 339, 4);
                EXPECT_NEAR(got.findings[0].y + got.findings[0].height, 179, 4);
            }
        }
    }
}

TEST(SampleVerdicts, TheFaultsAreDrawnFarFromTheThresholds) {
    // The measures behind the reasons, so that the verdicts above do not hang on a threshold:
    // 8 degrees of tilt, text under 3 px high, glare over 16 % of the page, paper 215 and 255.
    const auto measures = [](const std::string& file) {
        VelmoraAssessSettings defaults;
        velmora_default_assess_settings(&defaults);
        return assess(velmora::cli::read_image((samples / file).string()), defaults).a;
    };
    const VelmoraAssessment skewed = measures("skewed.png");
    EXPECT_NEAR(skewed.skew_degrees, 8.0f, 0.3f);
    const VelmoraAssessment small = measures("small-text.png");
    // Type of 4 px, between its x-height and cap height (0.55 and 0.73 of it, DejaVu Sans).
    EXPECT_GE(small.text_height_px, 2.2f);
    EXPECT_LE(small.text_height_px, 2.95f);
    EXPECT_GT(small.contrast, 50.0f) << "letters averaged to gray, still far from faint";
    const VelmoraAssessment glare = measures("glare.png");
    EXPECT_NEAR(glare.glare_fraction, 160.0f * 120.0f / (400.0f * 300.0f), 0.01f);
    EXPECT_EQ(glare.paper_level, 215.0f) << "gray paper";
    const VelmoraAssessment white = measures("scan.tif");
    EXPECT_EQ(white.paper_level, 255.0f);
    EXPECT_EQ(white.glare_fraction, 0.0f);
}

}  // namespace
