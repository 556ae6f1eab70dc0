// The presets' default thresholds and fitted accuracy models. Written by
// bash scripts/bench-readiness.sh (bench/readiness/presets.py); do not edit by hand.
#include "assess/accuracy_model.h"

// clang-format off
namespace velmora {
namespace assess {
namespace {

// tesseract: fitted on the 731 training pages of the readiness corpus, read by Tesseract
const ShapeFunction tesseract_shapes[] = {
    {input_text_height_px, 8, {2.58f, 7.11f, 11.2f, 14.8f, 17.9f, 24.6f, 34.1f, 80.4f}, {-0.2981f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {input_sharpness, 6, {1.82f, 5.07f, 9.72f, 12.3f, 15.8f, 16.0f}, {-0.8949f, -0.1902f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {input_directional_sharpness, 5, {0.203f, 0.633f, 0.873f, 0.945f, 1.0f}, {-0.383f, -0.0632f, 0.0f, 0.0f, 0.0f}},
    {input_abs_skew_degrees, 6, {0.0f, 0.02f, 0.08f, 0.18f, 2.02f, 8.18f}, {0.0f, 0.0f, 0.0f, 0.0f, -0.046f, -0.7599f}},
    {input_skew_spread_degrees, 8, {0.0f, 0.04f, 0.14f, 0.24f, 0.36f, 0.58f, 2.05f, 7.68f}, {0.0f, -0.0032f, -0.0032f, -0.0032f, -0.0032f, -0.0417f, -0.0417f, -0.0417f}},
    {input_contrast, 7, {18.0f, 68.5f, 122.0f, 174.0f, 191.0f, 217.0f, 255.0f}, {-0.1399f, -0.1399f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {input_contrast_to_noise, 7, {5.07f, 11.6f, 43.4f, 65.3f, 107.0f, 800.0f, 1020.0f}, {-0.4155f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {input_noise_sigma, 8, {0.152f, 0.154f, 0.176f, 1.68f, 2.38f, 3.16f, 8.39f, 32.2f}, {0.0f, 0.0f, 0.0f, 0.0f, -0.0025f, -0.0198f, -0.0198f, -0.3159f}},
    {input_speck_density, 5, {0.0f, 0.788f, 257.0f, 5520.0f, 28100.0f}, {0.0f, 0.0f, -0.0042f, -0.0614f, -0.6572f}},
    {input_dark_fraction, 3, {0.0f, 0.0832f, 0.34f}, {0.0f, -0.0272f, -0.0272f}},
    {input_dark_border, 3, {0.0f, 0.107f, 0.383f}, {0.0f, -0.0195f, -0.4599f}},
    {input_lighting_spread, 6, {0.0f, 0.0045f, 0.0392f, 0.149f, 0.417f, 0.608f}, {0.0f, 0.0f, -0.021f, -0.021f, -0.1744f, -0.2412f}},
    {input_glare_fraction, 3, {0.0f, 0.0507f, 0.346f}, {0.0f, -0.1359f, -0.1382f}},
    {input_text_cutoff, 2, {0.0f, 1.0f}, {0.0f, -0.1871f}},
    {input_ink_flip_fraction, 7, {0.0f, 0.0000219f, 0.000216f, 0.000912f, 0.0069f, 0.0597f, 0.31f}, {0.0f, 0.0f, 0.0f, 0.0f, -0.0272f, -0.0272f, -0.2307f}},
    {input_binarized_noise, 7, {0.0f, 0.00000252f, 0.0000466f, 0.000242f, 0.00251f, 0.0208f, 0.14f}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -0.023f, -0.023f}},
};

// deep: fitted on the 731 training pages of the readiness corpus, read by PP-OCRv4
const ShapeFunction deep_shapes[] = {
    {input_text_height_px, 8, {2.58f, 7.11f, 11.2f, 14.8f, 17.9f, 24.6f, 34.1f, 80.4f}, {-0.2587f, -0.0103f, -0.0103f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {input_sharpness, 6, {1.82f, 5.07f, 9.72f, 12.3f, 15.8f, 16.0f}, {-0.8112f, -0.1216f, -0.1216f, -0.0861f, -0.0372f, 0.0f}},
    {input_directional_sharpness, 5, {0.203f, 0.633f, 0.873f, 0.945f, 1.0f}, {-0.2666f, -0.0093f, 0.0f, 0.0f, 0.0f}},
    {input_skew_spread_degrees, 8, {0.0f, 0.04f, 0.14f, 0.24f, 0.36f, 0.58f, 2.05f, 7.68f}, {0.0f, -0.0342f, -0.043f, -0.043f, -0.043f, -0.043f, -0.043f, -0.043f}},
    {input_contrast, 7, {18.0f, 68.5f, 122.0f, 174.0f, 191.0f, 217.0f, 255.0f}, {-0.6517f, -0.1014f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {input_contrast_to_noise, 7, {5.07f, 11.6f, 43.4f, 65.3f, 107.0f, 800.0f, 1020.0f}, {-0.0377f, -0.0054f, -0.0054f, -0.0054f, -0.0054f, 0.0f, 0.0f}},
    {input_noise_sigma, 8, {0.152f, 0.154f, 0.176f, 1.68f, 2.38f, 3.16f, 8.39f, 32.2f}, {0.0f, -0.0096f, -0.0181f, -0.0181f, -0.0181f, -0.0378f, -0.0378f, -0.0378f}},
    {input_speck_density, 5, {0.0f, 0.788f, 257.0f, 5520.0f, 28100.0f}, {0.0f, 0.0f, -0.02f, -0.02f, -0.0915f}},
    {input_dark_fraction, 3, {0.0f, 0.0832f, 0.34f}, {0.0f, 0.0f, -0.1116f}},
    {input_dark_border, 3, {0.0f, 0.107f, 0.383f}, {0.0f, -0.0054f, -0.3601f}},
    {input_lighting_spread, 6, {0.0f, 0.0045f, 0.0392f, 0.149f, 0.417f, 0.608f}, {0.0f, -0.0026f, -0.0026f, -0.0026f, -0.0026f, -0.0026f}},
    {input_glare_fraction, 3, {0.0f, 0.0507f, 0.346f}, {0.0f, 0.0f, -0.0797f}},
    {input_text_cutoff, 2, {0.0f, 1.0f}, {0.0f, -0.1325f}},
    {input_ink_flip_fraction, 7, {0.0f, 0.0000219f, 0.000216f, 0.000912f, 0.0069f, 0.0597f, 0.31f}, {0.0f, -0.002f, -0.0176f, -0.0176f, -0.0176f, -0.0176f, -0.0176f}},
    {input_binarized_noise, 7, {0.0f, 0.00000252f, 0.0000466f, 0.000242f, 0.00251f, 0.0208f, 0.14f}, {0.0f, 0.0f, 0.0f, -0.0105f, -0.0105f, -0.0105f, -0.0105f}},
};

const FittedPreset presets[VELMORA_ENGINE_COUNT] = {
    {{sizeof(VelmoraAssessSettings), 3.8f, 5.4f, 0.42f, 4.0f, 14.0f, 6.8f, 24000.0f, 140.0f, 0.22f, 0.37f, 0.073f, 1.0f, 0.17f, 3.5f, VELMORA_ENGINE_TESSERACT, 0.64f},
     1.0f,
     static_cast<std::int32_t>(sizeof tesseract_shapes / sizeof tesseract_shapes[0]),
     tesseract_shapes},
    {{sizeof(VelmoraAssessSettings), 3.9f, 4.2f, 0.42f, 11.0f, 33.0f, 4.5f, 36000.0f, 140.0f, 0.22f, 0.74f, 0.37f, 1.0f, 0.21f, 3.5f, VELMORA_ENGINE_DEEP, 0.5f},
     1.0f,
     static_cast<std::int32_t>(sizeof deep_shapes / sizeof deep_shapes[0]),
     deep_shapes},
};
// clang-format on

}  // namespace

const FittedPreset& fitted_preset(std::int32_t engine) { return presets[engine]; }

}  // namespace assess
}  // namespace velmora
