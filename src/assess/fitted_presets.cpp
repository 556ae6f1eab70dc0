// The presets' default thresholds and fitted accuracy models. Written by
// bash scripts/bench-readiness.sh (bench/readiness/presets.py); do not edit by hand.
#include "assess/accuracy_model.h"

// clang-format off
namespace velmora {
namespace assess {
namespace {

// tesseract: fitted on the 731 training pages of the readiness corpus, read by Tesseract
const ShapeFunction tesseract_shapes[] = {
    {input_text_height_px, 8, {2.58f, 7.11f, 11.2f, 14.8f, 17.9f, 24.6f, 34.1f, 80.4f}, {-0.7193f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {input_sharpness, 6, {1.82f, 5.07f, 9.72f, 12.3f, 15.8f, 16.0f}, {-0.0424f, -0.0424f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {input_directional_sharpness, 5, {0.203f, 0.633f, 0.873f, 0.945f, 1.0f}, {-0.3996f, -0.0528f, 0.0f, 0.0f, 0.0f}},
    {input_abs_skew_degrees, 6, {0.0f, 0.02f, 0.08f, 0.18f, 2.02f, 8.18f}, {0.0f, 0.0f, 0.0f, 0.0f, -0.0409f, -0.7482f}},
    {input_skew_spread_degrees, 8, {0.0f, 0.04f, 0.14f, 0.24f, 0.36f, 0.58f, 2.05f, 7.68f}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -0.0232f, -0.0241f, -0.0241f}},
    {input_contrast, 7, {18.0f, 68.5f, 122.0f, 174.0f, 191.0f, 217.0f, 255.0f}, {-0.1316f, -0.1316f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {input_contrast_to_noise, 7, {5.07f, 11.6f, 43.4f, 65.3f, 107.0f, 800.0f, 1020.0f}, {-0.4731f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {input_noise_sigma, 8, {0.152f, 0.154f, 0.176f, 1.68f, 2.38f, 3.16f, 8.39f, 32.2f}, {0.0f, 0.0f, 0.0f, 0.0f, -0.0008f, -0.0189f, -0.0189f, -0.3534f}},
    {input_speck_density, 5, {0.0f, 0.788f, 257.0f, 5520.0f, 28100.0f}, {0.0f, 0.0f, 0.0f, -0.0396f, -0.6763f}},
    {input_dark_fraction, 3, {0.0f, 0.0832f, 0.34f}, {0.0f, -0.0271f, -0.0271f}},
    {input_dark_border, 3, {0.0f, 0.107f, 0.383f}, {0.0f, -0.005f, -0.4743f}},
    {input_lighting_spread, 6, {0.0f, 0.0045f, 0.0392f, 0.149f, 0.417f, 0.608f}, {0.0f, 0.0f, -0.0098f, -0.0098f, -0.1811f, -0.2381f}},
    {input_glare_fraction, 3, {0.0f, 0.0507f, 0.346f}, {0.0f, -0.1185f, -0.1185f}},
    {input_text_cutoff, 2, {0.0f, 1.0f}, {0.0f, -0.1853f}},
    {input_ink_flip_fraction, 7, {0.0f, 0.0000219f, 0.000216f, 0.000912f, 0.0069f, 0.0597f, 0.31f}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -0.0048f, -0.1434f}},
    {input_binarized_noise, 7, {0.0f, 0.00000252f, 0.0000466f, 0.000242f, 0.00251f, 0.0208f, 0.14f}, {0.0f, 0.0f, 0.0f, 0.0f, -0.042f, -0.05f, -0.05f}},
    {input_merged_ink_fraction, 6, {0.0f, 0.0145f, 0.0414f, 0.139f, 0.765f, 0.915f}, {0.0f, 0.0f, 0.0f, 0.0f, -0.0524f, -0.7707f}},
    {input_faint_text_share, 7, {0.0f, 0.00685f, 0.0189f, 0.0386f, 0.0864f, 0.254f, 0.625f}, {0.0f, -0.0649f, -0.0649f, -0.0649f, -0.0649f, -0.0649f, -0.1981f}},
};

// deep: fitted on the 731 training pages of the readiness corpus, read by PP-OCRv4
const ShapeFunction deep_shapes[] = {
    {input_text_height_px, 8, {2.58f, 7.11f, 11.2f, 14.8f, 17.9f, 24.6f, 34.1f, 80.4f}, {-0.3228f, -0.0601f, -0.0601f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {input_sharpness, 6, {1.82f, 5.07f, 9.72f, 12.3f, 15.8f, 16.0f}, {-0.6532f, -0.0499f, -0.0499f, -0.0496f, -0.0178f, 0.0f}},
    {input_directional_sharpness, 5, {0.203f, 0.633f, 0.873f, 0.945f, 1.0f}, {-0.3352f, -0.0022f, 0.0f, 0.0f, 0.0f}},
    {input_skew_spread_degrees, 8, {0.0f, 0.04f, 0.14f, 0.24f, 0.36f, 0.58f, 2.05f, 7.68f}, {0.0f, -0.0199f, -0.0199f, -0.0199f, -0.0199f, -0.0199f, -0.0199f, -0.0199f}},
    {input_contrast, 7, {18.0f, 68.5f, 122.0f, 174.0f, 191.0f, 217.0f, 255.0f}, {-0.6958f, -0.0748f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {input_contrast_to_noise, 7, {5.07f, 11.6f, 43.4f, 65.3f, 107.0f, 800.0f, 1020.0f}, {-0.0667f, -0.0011f, -0.0011f, -0.0011f, -0.0011f, 0.0f, 0.0f}},
    {input_noise_sigma, 8, {0.152f, 0.154f, 0.176f, 1.68f, 2.38f, 3.16f, 8.39f, 32.2f}, {0.0f, 0.0f, -0.0005f, -0.0005f, -0.0027f, -0.0305f, -0.0305f, -0.0305f}},
    {input_speck_density, 5, {0.0f, 0.788f, 257.0f, 5520.0f, 28100.0f}, {0.0f, 0.0f, -0.0174f, -0.0174f, -0.1126f}},
    {input_paper_level, 6, {183.0f, 200.0f, 221.0f, 227.0f, 234.0f, 255.0f}, {-0.0045f, -0.0045f, -0.0045f, -0.0045f, -0.0045f, 0.0f}},
    {input_dark_fraction, 3, {0.0f, 0.0832f, 0.34f}, {0.0f, 0.0f, -0.1207f}},
    {input_dark_border, 3, {0.0f, 0.107f, 0.383f}, {0.0f, 0.0f, -0.3233f}},
    {input_glare_fraction, 3, {0.0f, 0.0507f, 0.346f}, {0.0f, 0.0f, -0.0512f}},
    {input_text_cutoff, 2, {0.0f, 1.0f}, {0.0f, -0.1385f}},
    {input_ink_flip_fraction, 7, {0.0f, 0.0000219f, 0.000216f, 0.000912f, 0.0069f, 0.0597f, 0.31f}, {0.0f, 0.0f, -0.0097f, -0.0097f, -0.0097f, -0.0097f, -0.0097f}},
    {input_binarized_noise, 7, {0.0f, 0.00000252f, 0.0000466f, 0.000242f, 0.00251f, 0.0208f, 0.14f}, {0.0f, 0.0f, 0.0f, -0.0014f, -0.0014f, -0.0014f, -0.0014f}},
    {input_merged_ink_fraction, 6, {0.0f, 0.0145f, 0.0414f, 0.139f, 0.765f, 0.915f}, {0.0f, -0.0049f, -0.0208f, -0.0808f, -0.1033f, -0.1033f}},
    {input_faint_text_share, 7, {0.0f, 0.00685f, 0.0189f, 0.0386f, 0.0864f, 0.254f, 0.625f}, {0.0f, -0.0388f, -0.0388f, -0.0388f, -0.0388f, -0.0388f, -0.094f}},
};

const FittedPreset presets[VELMORA_ENGINE_COUNT] = {
    {{sizeof(VelmoraAssessSettings), 3.8f, 3.4f, 0.38f, 4.0f, 14.0f, 6.8f, 24000.0f, 140.0f, 0.22f, 0.37f, 0.073f, 1.0f, 0.17f, 3.5f, VELMORA_ENGINE_TESSERACT, 0.65f},
     1.047f,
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
