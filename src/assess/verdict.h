// The verdict over the page measures: the hard limits' reasons, the predicted accuracy as the
// score, the located findings; and the whole assessment of a page.
#pragma once

#include <cstdint>
#include <vector>

#include "assess/page_measures.h"
#include "detect/defect_group.h"
#include "velmora_ocr_core.h"

namespace velmora {
namespace assess {

// requires: 0 <= engine < VELMORA_ENGINE_COUNT.
// ensures: the preset's default thresholds (fitted_presets.cpp, written by the calibration),
//   size included.
VelmoraAssessSettings default_assess_settings(std::int32_t engine = VELMORA_ENGINE_TESSERACT);

// A page's verdict, its measures and its located findings.
struct PageAssessment {
    VelmoraAssessment assessment{};  // every field but size, which stays 0
    // Groups of tags VELMORA_DEFECT_GLARE, _SHADOW, _TEXT_CUTOFF, _PERSPECTIVE, in that order,
    // each present only with its reason (glare; dark or uneven_lighting; text_cutoff;
    // perspective).
    std::vector<DefectGroup> findings;
};

// requires: settings within the ranges try_assess checks; the measures of one page.
// ensures: the hard limits' reasons, each from its measure against its threshold (the text
//   reasons, blurred, motion_blur, text_too_small, skewed and perspective, only on a page with
//   text; faint and the contrast to noise only on a page with text or ink over 0.5 % of it, and
//   a measured contrast); the score, the accuracy settings.engine's model predicts
//   (predict_accuracy); below settings.min_expected_accuracy, the reasons of the inputs whose
//   penalty is at least half the largest as well; ready = no reason and a score that reaches
//   min_expected_accuracy; the measures copied into the assessment and the findings of the
//   reasons found (an edge that only its margin cuts gets the strip of that margin along the
//   whole rows x cols image).
// throws: std::bad_alloc.
PageAssessment judge(const Levels& levels, const TextMeasures& text, const LightMeasures& light,
                     const VelmoraAssessSettings& settings, long rows, long cols);

// ensures: judge over estimate_levels, measure_text and measure_light of gray.
// throws: std::bad_alloc.
PageAssessment assess_page(const GrayImage& gray, const VelmoraAssessSettings& settings);

}  // namespace assess
}  // namespace velmora
