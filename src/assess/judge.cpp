// The reasons and the readiness score from the measures against the thresholds.
#include <algorithm>
#include <cmath>

#include "assess/verdict.h"

namespace velmora {
namespace assess {
namespace {

// The ratio to its threshold at which each measure's factor reaches 1: fitted on the readiness
// corpus's training pages (bench/readiness/calibrate.py, fit_bands) for the closest ranking of
// the score with the engine's accuracy. A wide band grades pages well inside the threshold too.
constexpr float band_text_height = 1.5f;
constexpr float band_sharpness = 2.0f;
constexpr float band_directional_sharpness = 2.0f;
constexpr float band_skew = 2.0f;
constexpr float band_contrast = 1.5f;
constexpr float band_contrast_to_noise = 1.5f;
constexpr float band_speck_density = 20.0f;
constexpr float band_paper_level = 1.5f;
constexpr float band_dark_fraction = 1.5f;
constexpr float band_lighting_spread = 3.0f;
constexpr float band_glare_fraction = 6.0f;
// Not fitted yet: the dark fraction's.
constexpr float band_dark_border = 1.5f;
// Not fitted yet: the skew's.
constexpr float band_skew_spread = 2.0f;

// Collects the reasons and multiplies the factors of the judged measures.
struct Tally {
    std::uint32_t reasons = 0;
    float score = 1.0f;

    // A measure that must reach `least`; a threshold of 0 or below judges nothing.
    void at_least(int reason, float measure, float least, float band) {
        if (!(least > 0.0f)) return;
        if (measure < least) reasons |= 1u << reason;
        score *= soft_factor(std::max(0.0f, measure) / least, band);
    }
    // A measure that must not exceed `most`; an infinite threshold judges nothing.
    void at_most(int reason, float measure, float most, float band) {
        if (measure > most) reasons |= 1u << reason;
        if (measure <= 0.0f || !(most < 3.0e38f)) return;  // on the good side, any ratio
        score *= soft_factor(most / measure, band);
    }
    // A reason without a measure to grade: found or not.
    void flag(int reason, bool found) {
        if (!found) return;
        reasons |= 1u << reason;
        score *= 0.5f;
    }
};

}  // namespace

float soft_factor(float ratio, float band) {
    if (ratio >= band) return 1.0f;
    if (ratio >= 1.0f) {
        const float d = (band - ratio) / (band - 1.0f);
        return 1.0f - 0.5f * d * d;
    }
    return 0.5f * ratio * ratio;
}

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
        t.at_least(VELMORA_REASON_BLURRED, text.sharpness, s.min_sharpness, band_sharpness);
        // The directional sharpness is at most 1: its band ends there at the latest.
        const float directional_band =
            s.min_directional_sharpness > 0.0f
                ? std::min(band_directional_sharpness, 1.0f / s.min_directional_sharpness)
                : band_directional_sharpness;
        t.at_least(VELMORA_REASON_MOTION_BLUR, text.directional_sharpness,
                   s.min_directional_sharpness, directional_band);
        t.at_least(VELMORA_REASON_TEXT_TOO_SMALL, text.height_px, s.min_text_height_px,
                   band_text_height);
        t.at_most(VELMORA_REASON_SKEWED, std::abs(text.skew_degrees), s.max_skew_degrees,
                  band_skew);
        t.at_most(VELMORA_REASON_PERSPECTIVE, text.skew_spread, s.max_skew_spread_degrees,
                  band_skew_spread);
    }
    if (has_ink) {
        t.at_least(VELMORA_REASON_FAINT, a.contrast, s.min_contrast, band_contrast);
        t.at_least(VELMORA_REASON_NOISY, a.contrast_to_noise, s.min_contrast_to_noise,
                   band_contrast_to_noise);
    }
    t.at_most(VELMORA_REASON_NOISY, light.speck_density, s.max_speck_density, band_speck_density);
    t.at_least(VELMORA_REASON_DARK, levels.paper, s.min_paper_level, band_paper_level);
    t.at_most(VELMORA_REASON_DARK, light.dark_fraction, s.max_dark_fraction, band_dark_fraction);
    t.at_most(VELMORA_REASON_DARK, widest_border, s.max_dark_border_fraction, band_dark_border);
    t.at_most(VELMORA_REASON_UNEVEN_LIGHTING, light.lighting_spread, s.max_lighting_spread,
              band_lighting_spread);
    t.at_most(VELMORA_REASON_GLARE, light.glare_fraction, s.max_glare_fraction,
              band_glare_fraction);
    t.flag(VELMORA_REASON_TEXT_CUTOFF, cut != 0);
    t.flag(VELMORA_REASON_DOCUMENT_CUTOFF, document_cut != 0);
    a.reasons = t.reasons;
    a.ready = t.reasons == 0 ? 1 : 0;
    a.score = t.score;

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
