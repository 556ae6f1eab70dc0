// The verdict over the page measures: reasons against the thresholds, a readiness score, the
// located findings; and the whole assessment of a page.
#pragma once

#include <cstdint>
#include <vector>

#include "assess/page_measures.h"
#include "detect/defect_group.h"
#include "velmora_ocr_core.h"

namespace velmora {
namespace assess {

// ensures: the default thresholds (docs/assess.md gives the reasoning), size included.
VelmoraAssessSettings default_assess_settings();

// A page's verdict, its measures and its located findings.
struct PageAssessment {
    VelmoraAssessment assessment{};  // every field but size, which stays 0
    // Groups of tags VELMORA_DEFECT_GLARE, _SHADOW, _TEXT_CUTOFF, _PERSPECTIVE, in that order,
    // each present only with its reason (glare; dark or uneven_lighting; text_cutoff;
    // perspective).
    std::vector<DefectGroup> findings;
};

// requires: ratio >= 0: how far a measure lies on the good side of its threshold (measure over
//   threshold for a minimum, threshold over measure for a maximum); band >= 1.
// ensures: 1 from a ratio of band up, 0.5 at 1 (for a band above 1), 0 at 0; non-decreasing,
//   continuous for a band above 1: 1 - (band - ratio)^2 / (2 (band - 1)^2) on [1, band] and
//   ratio^2 / 2 below 1.
float soft_factor(float ratio, float band = 1.5f);

// requires: settings within the ranges try_assess checks; the measures of one page.
// ensures: the reasons, each from its measure against its threshold (the text reasons, blurred,
//   motion_blur, text_too_small and skewed, only on a page with text; faint and the contrast to
//   noise only on a page with text or ink over 0.5 % of it, and a measured contrast), ready =
//   no reason, the score (the
//   product of the soft factors of the judged measures, 0.5 for each edge reason), the
//   measures copied into the assessment and the findings of the reasons found (an edge that
//   only its margin cuts gets the strip of that margin along the whole rows x cols image).
// throws: std::bad_alloc.
PageAssessment judge(const Levels& levels, const TextMeasures& text, const LightMeasures& light,
                     const VelmoraAssessSettings& settings, long rows, long cols);

// ensures: judge over estimate_levels, measure_text and measure_light of gray.
// throws: std::bad_alloc.
PageAssessment assess_page(const GrayImage& gray, const VelmoraAssessSettings& settings);

}  // namespace assess
}  // namespace velmora
