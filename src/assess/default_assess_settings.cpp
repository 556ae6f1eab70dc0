// The default thresholds of the verdict, calibrated against Tesseract on the readiness corpus
// (docs/readiness.md gives the figures; bash scripts/bench-readiness.sh makes them again).
// Every reason stays on: the calibration's lenient end for the lighting spread is 0.6, for the
// glare 0.08 of the page and for the margin 1 px (ink touching the edge).
#include "assess/verdict.h"

namespace velmora {
namespace assess {

VelmoraAssessSettings default_assess_settings() {
    VelmoraAssessSettings s;
    s.size = sizeof(VelmoraAssessSettings);
    s.min_text_height_px = 4.5f;
    s.min_sharpness = 3.9f;
    s.min_directional_sharpness = 0.38f;
    s.max_skew_degrees = 5.0f;
    s.min_contrast = 14.0f;
    s.min_contrast_to_noise = 6.8f;
    s.max_speck_density = 18000.0f;
    s.min_paper_level = 140.0f;
    s.max_dark_fraction = 0.22f;
    s.max_lighting_spread = 0.51f;
    s.max_glare_fraction = 0.073f;
    s.min_margin_px = 1.0f;
    s.max_dark_border_fraction = 0.15f;
    // Not calibrated yet: lenient, the halves of a flat scan agree within a fraction of this.
    s.max_skew_spread_degrees = 3.0f;
    return s;
}

}  // namespace assess
}  // namespace velmora
