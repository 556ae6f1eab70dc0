// Fixed thresholds for the tests of the verdict's logic and of the advice sentences, so that they
// test the rules apart from the calibrated defaults (which change when the calibration is re-run).
#pragma once

#include "velmora_ocr_core.h"

namespace velmora::test {

inline VelmoraAssessSettings logic_settings() {
    VelmoraAssessSettings s{};
    s.size = sizeof s;
    s.min_text_height_px = 8.0f;
    s.min_sharpness = 4.0f;
    s.min_directional_sharpness = 0.65f;
    s.max_skew_degrees = 1.5f;
    s.min_contrast = 40.0f;
    s.min_contrast_to_noise = 4.0f;
    s.max_speck_density = 1000.0f;
    s.min_paper_level = 100.0f;
    s.max_dark_fraction = 0.1f;
    s.max_lighting_spread = 0.3f;
    s.max_glare_fraction = 0.02f;
    s.min_margin_px = 1.0f;
    s.max_dark_border_fraction = 0.1f;
    s.max_skew_spread_degrees = 2.0f;
    // The thresholds alone: the fitted prediction is the score but sends nothing back.
    s.engine = VELMORA_ENGINE_TESSERACT;
    s.min_expected_accuracy = 0.0f;
    return s;
}

}  // namespace velmora::test
