// The presets' default thresholds and fitted accuracy models. Written by
// bash scripts/bench-readiness.sh (bench/readiness/presets.py); do not edit by hand.
#include "assess/accuracy_model.h"

// clang-format off
namespace velmora {
namespace assess {
namespace {

// tesseract: fitted on the 731 training pages of the readiness corpus, read by Tesseract
const ShapeFunction tesseract_shapes[] = {
    {input_text_height_px, 8, {2.58f, 7.11f, 11.2f, 14.8f, 17.9f, 24.6f, 34.1f, 80.4f}, {-0.6387f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {input_sharpness, 6, {1.82f, 5.07f, 9.72f, 12.3f, 15.8f, 16.0f}, {-0.0506f, -0.0506f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {input_directional_sharpness, 5, {0.203f, 0.633f, 0.873f, 0.945f, 1.0f}, {-0.4031f, -0.0647f, 0.0f, 0.0f, 0.0f}},
    {input_abs_skew_degrees, 6, {0.0f, 0.02f, 0.08f, 0.18f, 2.02f, 8.18f}, {0.0f, 0.0f, 0.0f, 0.0f, -0.0453f, -0.7603f}},
    {input_skew_spread_degrees, 8, {0.0f, 0.04f, 0.14f, 0.24f, 0.36f, 0.58f, 2.05f, 7.68f}, {0.0f, -0.0065f, -0.0065f, -0.0065f, -0.0065f, -0.0341f, -0.0341f, -0.0341f}},
    {input_contrast, 7, {18.0f, 68.5f, 122.0f, 174.0f, 191.0f, 217.0f, 255.0f}, {-0.1047f, -0.1047f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {input_contrast_to_noise, 7, {5.07f, 11.6f, 43.4f, 65.3f, 107.0f, 800.0f, 1020.0f}, {-0.4566f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {input_noise_sigma, 8, {0.152f, 0.154f, 0.176f, 1.68f, 2.38f, 3.16f, 8.39f, 32.2f}, {0.0f, 0.0f, 0.0f, 0.0f, -0.0041f, -0.0173f, -0.0173f, -0.2819f}},
    {input_speck_density, 5, {0.0f, 0.788f, 257.0f, 5520.0f, 28100.0f}, {0.0f, 0.0f, 0.0f, -0.0556f, -0.6496f}},
    {input_dark_fraction, 3, {0.0f, 0.0832f, 0.34f}, {0.0f, -0.0281f, -0.0281f}},
    {input_dark_border, 3, {0.0f, 0.107f, 0.383f}, {0.0f, -0.0217f, -0.4676f}},
    {input_lighting_spread, 6, {0.0f, 0.0045f, 0.0392f, 0.149f, 0.417f, 0.608f}, {0.0f, 0.0f, -0.0178f, -0.0178f, -0.1708f, -0.2439f}},
    {input_glare_fraction, 3, {0.0f, 0.0507f, 0.346f}, {0.0f, -0.1281f, -0.1635f}},
    {input_text_cutoff, 2, {0.0f, 1.0f}, {0.0f, -0.1855f}},
    {input_ink_flip_fraction, 7, {0.0f, 0.0000219f, 0.000216f, 0.000912f, 0.0069f, 0.0597f, 0.31f}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -0.0097f, -0.1551f}},
    {input_binarized_noise, 7, {0.0f, 0.00000252f, 0.0000466f, 0.000242f, 0.00251f, 0.0208f, 0.14f}, {0.0f, 0.0f, 0.0f, 0.0f, -0.0404f, -0.0518f, -0.0518f}},
    {input_merged_ink_fraction, 6, {0.0f, 0.0145f, 0.0414f, 0.139f, 0.765f, 0.915f}, {0.0f, 0.0f, 0.0f, 0.0f, -0.0644f, -0.7821f}},
};

// deep: fitted on the 731 training pages of the readiness corpus, read by PP-OCRv4
const ShapeFunction deep_shapes[] = {
    {input_text_height_px, 8, {2.58f, 7.11f, 11.2f, 14.8f, 17.9f, 24.6f, 34.1f, 80.4f}, {-0.3017f, -0.0578f, -0.0578f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {input_sharpness, 6, {1.82f, 5.07f, 9.72f, 12.3f, 15.8f, 16.0f}, {-0.6598f, -0.0553f, -0.0553f, -0.0553f, -0.0215f, 0.0f}},
    {input_directional_sharpness, 5, {0.203f, 0.633f, 0.873f, 0.945f, 1.0f}, {-0.3363f, -0.0056f, 0.0f, 0.0f, 0.0f}},
    {input_skew_spread_degrees, 8, {0.0f, 0.04f, 0.14f, 0.24f, 0.36f, 0.58f, 2.05f, 7.68f}, {0.0f, -0.0429f, -0.0429f, -0.0429f, -0.0429f, -0.0429f, -0.0429f, -0.0429f}},
    {input_contrast, 7, {18.0f, 68.5f, 122.0f, 174.0f, 191.0f, 217.0f, 255.0f}, {-0.6763f, -0.0661f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {input_contrast_to_noise, 7, {5.07f, 11.6f, 43.4f, 65.3f, 107.0f, 800.0f, 1020.0f}, {-0.0428f, -0.0066f, -0.0066f, -0.0066f, -0.0066f, 0.0f, 0.0f}},
    {input_noise_sigma, 8, {0.152f, 0.154f, 0.176f, 1.68f, 2.38f, 3.16f, 8.39f, 32.2f}, {0.0f, -0.0018f, -0.0101f, -0.0101f, -0.0101f, -0.0345f, -0.0345f, -0.0345f}},
    {input_speck_density, 5, {0.0f, 0.788f, 257.0f, 5520.0f, 28100.0f}, {0.0f, 0.0f, -0.0158f, -0.0158f, -0.1009f}},
    {input_paper_level, 6, {183.0f, 200.0f, 221.0f, 227.0f, 234.0f, 255.0f}, {-0.0018f, -0.0018f, -0.0018f, -0.0018f, -0.0018f, 0.0f}},
    {input_dark_fraction, 3, {0.0f, 0.0832f, 0.34f}, {0.0f, 0.0f, -0.1128f}},
    {input_dark_border, 3, {0.0f, 0.107f, 0.383f}, {0.0f, -0.0046f, -0.3209f}},
    {input_glare_fraction, 3, {0.0f, 0.0507f, 0.346f}, {0.0f, 0.0f, -0.0814f}},
    {input_text_cutoff, 2, {0.0f, 1.0f}, {0.0f, -0.1398f}},
    {input_ink_flip_fraction, 7, {0.0f, 0.0000219f, 0.000216f, 0.000912f, 0.0069f, 0.0597f, 0.31f}, {0.0f, 0.0f, -0.0088f, -0.0088f, -0.0088f, -0.0088f, -0.0088f}},
    {input_binarized_noise, 7, {0.0f, 0.00000252f, 0.0000466f, 0.000242f, 0.00251f, 0.0208f, 0.14f}, {0.0f, 0.0f, 0.0f, -0.0046f, -0.0046f, -0.0046f, -0.0046f}},
    {input_merged_ink_fraction, 6, {0.0f, 0.0145f, 0.0414f, 0.139f, 0.765f, 0.915f}, {0.0f, -0.0073f, -0.0225f, -0.0821f, -0.1083f, -0.1083f}},
};

const FittedPreset presets[VELMORA_ENGINE_COUNT] = {
    {{sizeof(VelmoraAssessSettings), 3.8f, 3.4f, 0.38f, 4.0f, 14.0f, 6.8f, 24000.0f, 140.0f, 0.22f, 0.37f, 0.073f, 1.0f, 0.17f, 3.5f, VELMORA_ENGINE_TESSERACT, 0.66f},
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
