// Keys and sentences of the reasons, with numbers written the same in every locale.
#include "assess/advice.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora {
namespace assess {
namespace {

const char* const keys[VELMORA_REASON_COUNT] = {
    "blurred", "motion_blur", "noisy",           "dark",  "faint",           "text_too_small",
    "skewed",  "text_cutoff", "document_cutoff", "glare", "uneven_lighting", "perspective"};

// v with one decimal, rounded half away from zero, "3.4"; a whole number without ".0".
std::string number(double v) {
    if (!(v == v)) return "?";
    if (v > 1e9) v = 1e9;
    if (v < -1e9) v = -1e9;
    const long long tenths = std::llround(v * 10.0);
    const long long whole = (tenths < 0 ? -tenths : tenths) / 10,
                    tenth = (tenths < 0 ? -tenths : tenths) % 10;
    std::string out = tenths < 0 ? "-" : "";
    out += std::to_string(whole);
    if (tenth != 0) out += "." + std::to_string(tenth);
    return out;
}

std::string percent(double fraction) { return number(fraction * 100.0) + " %"; }

// "left", "left and top", "left, top and right": the edges of the bits.
std::string edges(std::uint32_t bits) {
    const char* names[4] = {"left", "top", "right", "bottom"};
    std::vector<std::string> found;
    for (int e = 0; e < 4; ++e) {
        if (bits & (1u << e)) found.emplace_back(names[e]);
    }
    if (found.empty()) return "an edge";
    std::string out = "the ";
    for (std::size_t k = 0; k < found.size(); ++k) {
        if (k > 0) out += k + 1 == found.size() ? " and " : ", ";
        out += found[k];
    }
    return out + (found.size() == 1 ? " edge" : " edges");
}

}  // namespace

const char* engine_key(std::int32_t engine) {
    static const char* const engines[VELMORA_ENGINE_COUNT] = {"tesseract", "deep"};
    return engine >= 0 && engine < VELMORA_ENGINE_COUNT ? engines[engine] : nullptr;
}

const char* reason_key(std::int32_t reason) {
    return reason >= 0 && reason < VELMORA_REASON_COUNT ? keys[reason] : nullptr;
}

std::string reason_advice(std::int32_t reason, const VelmoraAssessment& a,
                          const VelmoraAssessSettings& s) {
    switch (reason) {
        case VELMORA_REASON_BLURRED:
            return "text blurred (sharpness " + number(a.sharpness) + ", " +
                   number(s.min_sharpness) +
                   " wanted): focus, and hold the camera and the page still";
        case VELMORA_REASON_MOTION_BLUR:
            return "text smeared in one direction (directional sharpness " +
                   number(a.directional_sharpness) + ", " + number(s.min_directional_sharpness) +
                   " wanted): hold the camera still";
        case VELMORA_REASON_NOISY:
            if (a.speck_density > s.max_speck_density &&
                !(a.contrast_to_noise < s.min_contrast_to_noise)) {
                return number(a.speck_density) +
                       " specks per million pixels: clean the scanner glass or the lens";
            }
            return "noisy picture, contrast to noise " + number(a.contrast_to_noise) + " (" +
                   number(s.min_contrast_to_noise) + " wanted): add more light";
        case VELMORA_REASON_DARK:
            if (a.dark_fraction > s.max_dark_fraction && !(a.paper_level < s.min_paper_level)) {
                return "shadow over " + percent(a.dark_fraction) +
                       " of the page: light the page evenly";
            }
            if (!(a.paper_level < s.min_paper_level)) {
                // The bands over their threshold, by their edges, and the widest's share.
                const float share[4] = {a.dark_border_left, a.dark_border_top, a.dark_border_right,
                                        a.dark_border_bottom};
                std::uint32_t bits = 0;
                float widest = 0.0f;
                for (int e = 0; e < 4; ++e) {
                    if (!(share[e] > s.max_dark_border_fraction)) continue;
                    bits |= 1u << e;
                    widest = std::max(widest, share[e]);
                }
                if (bits != 0) {
                    return "dark border along " + edges(bits) + ", " + percent(widest) +
                           " of the page wide: close the scanner lid or crop the border";
                }
            }
            return "paper level " + number(a.paper_level) + ": add more light";
        case VELMORA_REASON_FAINT:
            return "faint print, contrast " + number(a.contrast) + " gray levels (" +
                   number(s.min_contrast) + " wanted): scan darker or use a better original";
        case VELMORA_REASON_TEXT_TOO_SMALL: {
            const double factor =
                a.text_height_px > 0.0f
                    ? std::ceil(10.0 * s.min_text_height_px / a.text_height_px) / 10.0
                    : 2.0;
            return "text " + number(a.text_height_px) + " px high: scan at " + number(factor) +
                   " times the resolution or more, or move closer";
        }
        case VELMORA_REASON_SKEWED:
            return "page tilted " + number(std::fabs(a.skew_degrees)) + "\xC2\xB0: straighten it";
        case VELMORA_REASON_TEXT_CUTOFF:
            return "text touches " + edges(a.text_cutoff_edges) +
                   ": leave a margin around the text";
        case VELMORA_REASON_DOCUMENT_CUTOFF:
            return "the page runs off " + edges(a.document_cutoff_edges) +
                   ": move back to take in the whole page";
        case VELMORA_REASON_GLARE:
            return "glare over " + percent(a.glare_fraction) + " of the page: avoid direct light";
        case VELMORA_REASON_UNEVEN_LIGHTING:
            return "paper level varies by " + percent(a.lighting_spread) +
                   " over the page: light the page evenly";
        case VELMORA_REASON_PERSPECTIVE:
            return "text lines turn " + number(a.skew_spread_degrees) +
                   "\xC2\xB0 across the page: hold the phone parallel to the page";
        default:
            return std::string();
    }
}

}  // namespace assess
}  // namespace velmora
