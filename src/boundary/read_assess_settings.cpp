// Checks a host's readiness thresholds field by field and writes the assessment that fits.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "assess/verdict.h"
#include "boundary/assess_buffer.h"

namespace velmora {
namespace {

// Spells a refused value for the error message. NaN and the infinities are handled first, so their
// wording is fixed here; std::to_string prints other values with six decimals, so 95 becomes
// "95.000000" and -0.5 becomes "-0.500000".
std::string shown(float v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return std::to_string(v);
}

// value within [low, high]; high may be infinite.
float in_range(const char* name, float value, float low, float high) {
    // The explicit NaN test is needed because both comparisons are false for NaN, which would
    // otherwise pass as in range. Both bounds are inclusive, and with an infinite high a value of
    // +inf is accepted too.
    if (std::isnan(value) || value < low || value > high) {
        // The bounds are cut to int for the text, so they must be whole numbers for the message to
        // be right. An infinite high takes the other branch, since it cannot be converted to int.
        // A skew of 95 gives "settings.max_skew_degrees must be 0 to 90, not 95.000000".
        std::string range = std::isinf(high) ? std::to_string(static_cast<int>(low)) + " or more"
                                             : std::to_string(static_cast<int>(low)) + " to " +
                                                   std::to_string(static_cast<int>(high));
        throw std::invalid_argument(std::string("settings.") + name + " must be " + range +
                                    ", not " + shown(value));
    }
    return value;
}

// Field is deduced from the value passed, so its type must be that of the member at offset: its
// size decides both the fit test and the number of bytes copied.
template <typename Field>
void put(VelmoraAssessment* assessment, std::size_t offset, Field value) noexcept {
    // A field is written whole or not at all: a 4-byte field at offset 40 needs a size of 44, and
    // at 43 its bytes stay as the host left them.
    if (offset + sizeof(Field) <= assessment->size) {
        std::memcpy(reinterpret_cast<unsigned char*>(assessment) + offset, &value, sizeof value);
    }
}

}  // namespace

VelmoraAssessSettings read_assess_settings(const VelmoraAssessSettings* settings) {
    if (settings == nullptr) return assess::default_assess_settings();
    // Must come before any other field is read: the thresholds read below without a within() test
    // rely on this minimum size.
    if (settings->size < VELMORA_ASSESS_SETTINGS_SIZE_V1) {
        throw std::invalid_argument("settings.size must be at least " +
                                    std::to_string(VELMORA_ASSESS_SETTINGS_SIZE_V1) + ", not " +
                                    std::to_string(settings->size));
    }
    const float inf = INFINITY;
    // True when the field ends inside the host's struct; each later addition is tested this way
    // before it is read.
    auto within = [&](std::size_t offset, std::size_t bytes) {
        return offset + bytes <= settings->size;
    };
    // A field beyond the host's size (a struct of an earlier header) keeps the default of the
    // preset, Tesseract's when the engine itself lies beyond it.
    std::int32_t engine = VELMORA_ENGINE_TESSERACT;
    if (within(offsetof(VelmoraAssessSettings, engine), sizeof(std::int32_t))) {
        engine = settings->engine;
        // Checked before the engine is used to pick the preset below.
        if (engine < 0 || engine >= VELMORA_ENGINE_COUNT) {
            throw std::invalid_argument("settings.engine must be 0 to " +
                                        std::to_string(VELMORA_ENGINE_COUNT - 1) + ", not " +
                                        std::to_string(engine));
        }
    }
    // Starts from the complete preset, so whatever is not overwritten below keeps its value. The
    // host's size and engine are not copied into the result.
    VelmoraAssessSettings out = assess::default_assess_settings(engine);
    // From here to min_margin_px the fields are read unconditionally. The first one out of range
    // throws, so a host with several bad values hears of the earliest in this order.
    out.min_text_height_px = in_range("min_text_height_px", settings->min_text_height_px, 0, inf);
    out.min_sharpness = in_range("min_sharpness", settings->min_sharpness, 0, inf);
    out.min_directional_sharpness =
        in_range("min_directional_sharpness", settings->min_directional_sharpness, 0, 1);
    out.max_skew_degrees = in_range("max_skew_degrees", settings->max_skew_degrees, 0, 90);
    out.min_contrast = in_range("min_contrast", settings->min_contrast, 0, inf);
    out.min_contrast_to_noise =
        in_range("min_contrast_to_noise", settings->min_contrast_to_noise, 0, inf);
    out.max_speck_density = in_range("max_speck_density", settings->max_speck_density, 0, inf);
    out.min_paper_level = in_range("min_paper_level", settings->min_paper_level, 0, 255);
    out.max_dark_fraction = in_range("max_dark_fraction", settings->max_dark_fraction, 0, 1);
    out.max_lighting_spread = in_range("max_lighting_spread", settings->max_lighting_spread, 0, 1);
    out.max_glare_fraction = in_range("max_glare_fraction", settings->max_glare_fraction, 0, 1);
    out.min_margin_px = in_range("min_margin_px", settings->min_margin_px, 0, inf);
    // Each of the last three fields has its own size test, so a struct that ends after this one
    // has it checked while those beyond keep the preset's values.
    if (within(offsetof(VelmoraAssessSettings, max_dark_border_fraction), sizeof(float))) {
        out.max_dark_border_fraction =
            in_range("max_dark_border_fraction", settings->max_dark_border_fraction, 0, 1);
    }
    if (within(offsetof(VelmoraAssessSettings, max_skew_spread_degrees), sizeof(float))) {
        out.max_skew_spread_degrees =
            in_range("max_skew_spread_degrees", settings->max_skew_spread_degrees, 0, 90);
    }
    if (within(offsetof(VelmoraAssessSettings, min_expected_accuracy), sizeof(float))) {
        out.min_expected_accuracy =
            in_range("min_expected_accuracy", settings->min_expected_accuracy, 0, 1);
    }
    return out;
}

// The host must have set size in its struct beforehand, as put reads it for every field; size
// itself is never written.
void write_assessment(const VelmoraAssessment& from, VelmoraAssessment* to) noexcept {
// Takes offset and value from the same member name, so the two cannot drift apart. A field added
// to VelmoraAssessment reaches the host only once it has a line below.
#define VELMORA_PUT(field) put(to, offsetof(VelmoraAssessment, field), from.field)
    VELMORA_PUT(ready);
    VELMORA_PUT(score);
    VELMORA_PUT(reasons);
    VELMORA_PUT(text_components);
    VELMORA_PUT(text_height_px);
    VELMORA_PUT(sharpness);
    VELMORA_PUT(directional_sharpness);
    VELMORA_PUT(skew_degrees);
    VELMORA_PUT(ink_level);
    VELMORA_PUT(paper_level);
    VELMORA_PUT(contrast);
    VELMORA_PUT(noise_sigma);
    VELMORA_PUT(contrast_to_noise);
    VELMORA_PUT(margin_left);
    VELMORA_PUT(margin_top);
    VELMORA_PUT(margin_right);
    VELMORA_PUT(margin_bottom);
    VELMORA_PUT(text_cutoff_edges);
    VELMORA_PUT(document_cutoff_edges);
    VELMORA_PUT(lighting_spread);
    VELMORA_PUT(glare_fraction);
    VELMORA_PUT(speck_density);
    VELMORA_PUT(dark_fraction);
    VELMORA_PUT(dark_border_left);
    VELMORA_PUT(dark_border_top);
    VELMORA_PUT(dark_border_right);
    VELMORA_PUT(dark_border_bottom);
    VELMORA_PUT(skew_top_degrees);
    VELMORA_PUT(skew_bottom_degrees);
    VELMORA_PUT(skew_left_degrees);
    VELMORA_PUT(skew_right_degrees);
    VELMORA_PUT(skew_spread_degrees);
    VELMORA_PUT(stroke_width_px);
    VELMORA_PUT(ink_flip_fraction);
    VELMORA_PUT(binarized_noise);
    VELMORA_PUT(merged_ink_fraction);
    VELMORA_PUT(tile_contrast_low);
    VELMORA_PUT(tile_contrast_to_noise_low);
    VELMORA_PUT(faint_text_share);
#undef VELMORA_PUT
}

}  // namespace velmora
