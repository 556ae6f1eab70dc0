// The fitted prediction of a page's character accuracy: an additive model a reader can follow.
//
// Each input (one measure of the assessment) has a shape function: monotone and piecewise
// linear through a few knots, constant beyond the first and the last, 0 at its good end. z is
// the intercept (at least 1: a page without a fault reads perfectly) plus every applicable
// input's shape value (a penalty, at most 0), clamped to [0, 1]; the predicted accuracy is
// 1 - (1 - z)^2: the penalties add in the square root of the error, so faults compound. The
// sum runs in float in the inputs' order, so every platform gets the same bits. Each preset engine
// has its own model, fitted on the readiness corpus by bench/readiness/fit_model.py, which writes
// the constants to fitted_presets.cpp.
#pragma once

#include <cstdint>

#include "velmora_ocr_core.h"

namespace velmora {
namespace assess {

// The model's inputs, in the order of the sum. Each names the assessment field it reads (the
// widest dark band for dark_border, the cut-off edges as 0 or 1).
enum ModelInput : std::int32_t {
    input_text_height_px,
    input_sharpness,
    input_directional_sharpness,
    input_abs_skew_degrees,
    input_skew_spread_degrees,
    input_contrast,
    input_contrast_to_noise,
    input_noise_sigma,
    input_speck_density,
    input_paper_level,
    input_dark_fraction,
    input_dark_border,
    input_lighting_spread,
    input_glare_fraction,
    input_text_cutoff,
    input_document_cutoff,
    input_ink_flip_fraction,
    input_binarized_noise,
    input_merged_ink_fraction,
    input_tile_contrast_low,
    input_tile_contrast_to_noise_low,
    input_faint_text_share,
    input_count
};

constexpr int max_knots = 8;

// A shape function: value[k] at knot[k], knots increasing, linear between them.
struct ShapeFunction {
    std::int32_t input;
    std::int32_t knots;  // 2..max_knots
    float knot[max_knots];
    float value[max_knots];
};

// One preset: its default thresholds (min_expected_accuracy and engine included) and its model.
struct FittedPreset {
    VelmoraAssessSettings defaults;
    float intercept;
    std::int32_t shape_count;
    const ShapeFunction* shapes;
};

// ensures: the preset of engine (0 <= engine < VELMORA_ENGINE_COUNT).
const FittedPreset& fitted_preset(std::int32_t engine);

// The values of the inputs, and which apply (the text inputs only on a page with text, the
// contrast inputs only where the contrast was measured).
struct ModelInputs {
    float value[input_count] = {};
    bool applies[input_count] = {};
};

// The reason each input's penalty names.
std::int32_t input_reason(std::int32_t input);

// ensures: the shape's value at x (NaN counts as the bad end).
float shape_value(const ShapeFunction& shape, float x);

// The prediction and each input's penalty in z (0 or more; the shape value negated).
struct Prediction {
    float accuracy = 1.0f;
    float penalty[input_count] = {};
};

// requires: a preset from fitted_preset.
Prediction predict_accuracy(const FittedPreset& preset, const ModelInputs& inputs);

}  // namespace assess
}  // namespace velmora
