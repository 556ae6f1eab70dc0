// The verdict from the measures: the hard limits' reasons, the predicted accuracy as the score,
// and the reasons of a prediction short of its threshold.
#include <algorithm>
#include <cmath>

#include "assess/accuracy_model.h"
#include "assess/verdict.h"

namespace velmora {
namespace assess {
namespace {

// Collects the reasons of the hard limits: each measure against its own threshold.
struct Tally {
    std::uint32_t reasons = 0;

    // A measure that must reach `least`; a threshold of 0 or below judges nothing.
    void at_least(int reason, float measure, float least) {
        if (least > 0.0f && measure < least) reasons |= 1u << reason;
    }
    // A measure that must not exceed `most`.
    void at_most(int reason, float measure, float most) {
        if (measure > most) reasons |= 1u << reason;
    }
    void flag(int reason, bool found) {
        if (found) reasons |= 1u << reason;
    }
};

// The model's inputs from the assessment, as bench/readiness/fit_model.py reads them.
ModelInputs model_inputs(const VelmoraAssessment& a, float widest_border, bool has_text,
                         bool has_ink) {
    ModelInputs in;
    auto put = [&](ModelInput k, float v, bool applies) {
        in.value[k] = v;
        in.applies[k] = applies;
    };
    put(input_text_height_px, a.text_height_px, has_text);
    put(input_sharpness, a.sharpness, has_text);
    put(input_directional_sharpness, a.directional_sharpness, has_text);
    put(input_abs_skew_degrees, std::fabs(a.skew_degrees), has_text);
    put(input_skew_spread_degrees, a.skew_spread_degrees, has_text);
    put(input_contrast, a.contrast, has_ink);
    put(input_contrast_to_noise, a.contrast_to_noise, has_ink);
    put(input_noise_sigma, a.noise_sigma, true);
    put(input_speck_density, a.speck_density, true);
    put(input_paper_level, a.paper_level, true);
    put(input_dark_fraction, a.dark_fraction, true);
    put(input_dark_border, widest_border, true);
    put(input_lighting_spread, a.lighting_spread, true);
    put(input_glare_fraction, a.glare_fraction, true);
    put(input_text_cutoff, a.text_cutoff_edges != 0 ? 1.0f : 0.0f, true);
    put(input_document_cutoff, a.document_cutoff_edges != 0 ? 1.0f : 0.0f, true);
    put(input_ink_flip_fraction, a.ink_flip_fraction, has_text);
    put(input_binarized_noise, a.binarized_noise, has_text);
    put(input_merged_ink_fraction, a.merged_ink_fraction, has_text);
    put(input_tile_contrast_low, a.tile_contrast_low, has_ink);
    put(input_tile_contrast_to_noise_low, a.tile_contrast_to_noise_low, has_ink);
    put(input_faint_text_share, a.faint_text_share, has_text);
    return in;
}

// The reasons of a prediction short of the threshold: the inputs whose penalty is at least
// half the largest (the largest always), in the inputs' order.
std::uint32_t model_reasons(const Prediction& p) {
    float largest = 0.0f;
    for (float v : p.penalty) largest = std::max(largest, v);
    if (!(largest > 0.0f)) return 0;
    std::uint32_t bits = 0;
    for (int k = 0; k < input_count; ++k) {
        if (p.penalty[k] >= 0.5f * largest) bits |= 1u << input_reason(k);
    }
    return bits;
}

}  // namespace

PageAssessment judge(const Levels& levels, const TextMeasures& text, const LightMeasures& light,
                     const VelmoraAssessSettings& s, long image_rows, long image_cols) {
    PageAssessment out;
    VelmoraAssessment& a = out.assessment;
    a.text_components = text.components;
    a.text_height_px = text.height_px;
    a.sharpness = text.sharpness;
    a.directional_sharpness = text.directional_sharpness;
    a.skew_degrees = text.skew_degrees;
    a.ink_level = levels.ink;
    a.paper_level = levels.paper;
    a.contrast = levels.paper - levels.ink;
    a.noise_sigma = levels.noise_sigma;
    a.contrast_to_noise = a.contrast / std::max(levels.noise_sigma, 0.25f);
    a.margin_left = text.margin[0];
    a.margin_top = text.margin[1];
    a.margin_right = text.margin[2];
    a.margin_bottom = text.margin[3];
    // The paper running off an edge matters where the text comes within a text height of that
    // edge: a margin cut away, a dark scanner border or a tilted shot's corner loses no text.
    const std::uint32_t edge_bits[4] = {VELMORA_EDGE_LEFT, VELMORA_EDGE_TOP, VELMORA_EDGE_RIGHT,
                                        VELMORA_EDGE_BOTTOM};
    std::uint32_t document_cut = 0;
    for (int e = 0; e < 4; ++e) {
        if ((light.document_cutoff_edges & edge_bits[e]) == 0 || text.margin[e] < 0) continue;
        if (static_cast<float>(text.margin[e]) <= text.height_px) document_cut |= edge_bits[e];
    }
    a.document_cutoff_edges = document_cut;
    a.lighting_spread = light.lighting_spread;
    a.glare_fraction = light.glare_fraction;
    a.speck_density = light.speck_density;
    a.dark_fraction = light.dark_fraction;
    a.dark_border_left = light.dark_border[0];
    a.dark_border_top = light.dark_border[1];
    a.dark_border_right = light.dark_border[2];
    a.dark_border_bottom = light.dark_border[3];
    float* const region_skew[4] = {&a.skew_top_degrees, &a.skew_bottom_degrees,
                                   &a.skew_left_degrees, &a.skew_right_degrees};
    for (int r = 0; r < 4; ++r)
        *region_skew[r] = text.region_measured[r] ? text.region_skew[r] : VELMORA_SKEW_UNMEASURED;
    a.skew_spread_degrees = text.skew_spread;
    a.stroke_width_px = text.stroke_width_px;
    a.ink_flip_fraction = text.ink_flip_fraction;
    a.binarized_noise = text.binarized_noise;
    a.merged_ink_fraction = text.merged_ink;
    // The worst text tiles; a page without them has the page's contrast, none of it faint.
    const float noise_floor = std::max(levels.noise_sigma, 0.25f);
    a.tile_contrast_low = text.text_tiles > 0 ? text.tile_contrast_low : a.contrast;
    a.tile_contrast_to_noise_low = a.tile_contrast_low / noise_floor;
    a.faint_text_share = text.text_tiles > 0 ? text.faint_text_share : 0.0f;
    // The widest band is judged.
    float widest_border = 0.0f;
    for (float share : light.dark_border) widest_border = std::max(widest_border, share);

    // An edge cuts text where the text measures saw ink run off it, or where ink comes closer
    // to it than the smallest margin.
    std::uint32_t cut = text.text_cutoff_edges;
    for (int e = 0; e < 4; ++e) {
        if (text.margin[e] >= 0 && static_cast<float>(text.margin[e]) < s.min_margin_px) {
            cut |= edge_bits[e];
        }
    }
    a.text_cutoff_edges = cut;

    Tally t;
    const bool has_text = text.components > 0;
    // The contrast is judged where it was measured: a few words on a large page may lie
    // between the sampled rows.
    const bool has_ink = (has_text || levels.ink_fraction >= 0.005f) && a.contrast > 0.0f;
    if (has_text) {
        t.at_least(VELMORA_REASON_BLURRED, text.sharpness, s.min_sharpness);
        t.at_least(VELMORA_REASON_MOTION_BLUR, text.directional_sharpness,
                   s.min_directional_sharpness);
        t.at_least(VELMORA_REASON_TEXT_TOO_SMALL, text.height_px, s.min_text_height_px);
        t.at_most(VELMORA_REASON_SKEWED, std::abs(text.skew_degrees), s.max_skew_degrees);
        t.at_most(VELMORA_REASON_PERSPECTIVE, text.skew_spread, s.max_skew_spread_degrees);
    }
    if (has_ink) {
        t.at_least(VELMORA_REASON_FAINT, a.contrast, s.min_contrast);
        t.at_least(VELMORA_REASON_NOISY, a.contrast_to_noise, s.min_contrast_to_noise);
    }
    t.at_most(VELMORA_REASON_NOISY, light.speck_density, s.max_speck_density);
    t.at_least(VELMORA_REASON_DARK, levels.paper, s.min_paper_level);
    t.at_most(VELMORA_REASON_DARK, light.dark_fraction, s.max_dark_fraction);
    t.at_most(VELMORA_REASON_DARK, widest_border, s.max_dark_border_fraction);
    t.at_most(VELMORA_REASON_UNEVEN_LIGHTING, light.lighting_spread, s.max_lighting_spread);
    t.at_most(VELMORA_REASON_GLARE, light.glare_fraction, s.max_glare_fraction);
    t.flag(VELMORA_REASON_TEXT_CUTOFF, cut != 0);
    t.flag(VELMORA_REASON_DOCUMENT_CUTOFF, document_cut != 0);

    // The score is the preset's predicted accuracy; short of min_expected_accuracy, the
    // measures that lower it most are the reasons too.
    const Prediction predicted = predict_accuracy(
        fitted_preset(s.engine), model_inputs(a, widest_border, has_text, has_ink));
    a.score = predicted.accuracy;
    if (predicted.accuracy < s.min_expected_accuracy) t.reasons |= model_reasons(predicted);
    a.reasons = t.reasons;
    a.ready = t.reasons == 0 && !(predicted.accuracy < s.min_expected_accuracy) ? 1 : 0;

    auto found = [&](int reason) { return (t.reasons >> reason) & 1u; };
    if (found(VELMORA_REASON_GLARE) && !light.glare.empty()) {
        out.findings.push_back(DefectGroup{VELMORA_DEFECT_GLARE, light.glare});
    }
    if (found(VELMORA_REASON_DARK) || found(VELMORA_REASON_UNEVEN_LIGHTING)) {
        // The shadowed areas, then the dark bands over their threshold along the whole edge.
        RectList dark = light.shadow;
        const long right = std::max(0L, image_cols - 1), bottom = std::max(0L, image_rows - 1);
        for (int e = 0; e < 4; ++e) {
            if (!(light.dark_border[e] > s.max_dark_border_fraction)) continue;
            const long w = light.dark_border_px[e];
            if (e == 0) dark.emplace_back(0, 0, w - 1, bottom);
            if (e == 1) dark.emplace_back(0, 0, right, w - 1);
            if (e == 2) dark.emplace_back(image_cols - w, 0, right, bottom);
            if (e == 3) dark.emplace_back(0, image_rows - w, right, bottom);
        }
        if (!dark.empty()) out.findings.push_back(DefectGroup{VELMORA_DEFECT_SHADOW, dark});
    }
    if (found(VELMORA_REASON_TEXT_CUTOFF)) {
        // The text measures' strips, and for an edge only the margin cuts, the strip of its
        // margin along the whole edge.
        RectList strips = text.cutoff;
        const long right = std::max(0L, image_cols - 1), bottom = std::max(0L, image_rows - 1);
        for (int e = 0; e < 4; ++e) {
            if ((cut & edge_bits[e]) == 0 || (text.text_cutoff_edges & edge_bits[e]) != 0) continue;
            const long m = std::max(0, text.margin[e]);
            if (e == 0) strips.emplace_back(0, 0, m, bottom);
            if (e == 1) strips.emplace_back(0, 0, right, m);
            if (e == 2) strips.emplace_back(right - m, 0, right, bottom);
            if (e == 3) strips.emplace_back(0, bottom - m, right, bottom);
        }
        if (!strips.empty())
            out.findings.push_back(DefectGroup{VELMORA_DEFECT_TEXT_CUTOFF, strips});
    }
    if (found(VELMORA_REASON_PERSPECTIVE)) {
        // The measured half whose lines lie farthest from the page's angle (the first of
        // equals in the order top, bottom, left, right).
        int worst = -1;
        float farthest = -1.0f;
        for (int r = 0; r < 4; ++r) {
            if (!text.region_measured[r]) continue;
            const float off = std::fabs(text.region_skew[r] - text.skew_degrees);
            if (off > farthest) {
                farthest = off;
                worst = r;
            }
        }
        if (worst >= 0) {
            const long right = std::max(0L, image_cols - 1), bottom = std::max(0L, image_rows - 1);
            // The halves as the characters' centres are split: a centre above rows / 2 is the
            // top's, one left of cols / 2 the left's.
            const long mid_row = (image_rows + 1) / 2, mid_col = (image_cols + 1) / 2;
            RectList half;
            if (worst == 0) half.emplace_back(0, 0, right, mid_row - 1);
            if (worst == 1) half.emplace_back(0, mid_row, right, bottom);
            if (worst == 2) half.emplace_back(0, 0, mid_col - 1, bottom);
            if (worst == 3) half.emplace_back(mid_col, 0, right, bottom);
            out.findings.push_back(DefectGroup{VELMORA_DEFECT_PERSPECTIVE, half});
        }
    }
    return out;
}

}  // namespace assess
}  // namespace velmora
