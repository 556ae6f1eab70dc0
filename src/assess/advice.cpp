// Keys and sentences of the reasons, with numbers written the same in every locale.
#include "assess/advice.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora {
namespace assess {
namespace {

// Turns reason and engine codes into fixed keys, and a reason with its measures into a sentence.
// The tables are indexed by the code itself, so their order must follow the codes in
// velmora_ocr_core.h. The sentence is chosen by a switch over the reason; where several measures
// can give the same reason, a crossed limit decides first, and without one the measure nearest its
// limit does. Figures pass through number or percent and edge bits through edges, which keeps
// their wording alike across the reasons.
const char* const keys[VELMORA_REASON_COUNT] = {
    "blurred", "motion_blur", "noisy",           "dark",  "faint",           "text_too_small",
    "skewed",  "text_cutoff", "document_cutoff", "glare", "uneven_lighting", "perspective"};

// v with one decimal, rounded half away from zero, "3.4"; a whole number without ".0".
std::string number(double v) {
    // NaN goes first: both clamps below would let it through, and llround has no defined result
    // for it.
    if (!(v == v)) return "?";
    // The clamps also catch the infinities and keep the tenths within 1e10, which fits a long
    // long.
    if (v > 1e9) v = 1e9;
    if (v < -1e9) v = -1e9;
    // All later steps work on whole tenths: 3.44 becomes 34 and prints "3.4", 2.0 becomes 20 and
    // prints "2".
    const long long tenths = std::llround(v * 10.0);
    const long long whole = (tenths < 0 ? -tenths : tenths) / 10,
                    tenth = (tenths < 0 ? -tenths : tenths) % 10;
    // The sign comes from the tenths, since the whole part of -0.5 is 0 and would lose it; -0.04
    // rounds to 0 tenths and prints "0" without a minus.
    std::string out = tenths < 0 ? "-" : "";
    out += std::to_string(whole);
    if (tenth != 0) out += "." + std::to_string(tenth);
    return out;
}

std::string percent(double fraction) { return number(fraction * 100.0) + " %"; }

// "left", "left and top", "left, top and right": the edges of the bits.
std::string edges(std::uint32_t bits) {
    // Bit e stands for names[e]; the share array in reason_advice keeps the same order, because
    // its index becomes the bit.
    const char* names[4] = {"left", "top", "right", "bottom"};
    std::vector<std::string> found;
    for (int e = 0; e < 4; ++e) {
        if (bits & (1u << e)) found.emplace_back(names[e]);
    }
    // Without a bit set the sentence still reads: "text touches an edge".
    if (found.empty()) return "an edge";
    std::string out = "the ";
    for (std::size_t k = 0; k < found.size(); ++k) {
        // The last name gets " and ", those between a comma: bits 1, 2 and 8 give "the left, top
        // and bottom edges".
        if (k > 0) out += k + 1 == found.size() ? " and " : ", ";
        out += found[k];
    }
    return out + (found.size() == 1 ? " edge" : " edges");
}

}  // namespace

const char* engine_key(std::int32_t engine) {
    // The strings are static, so the pointer stays valid and the caller has nothing to free.
    static const char* const engines[VELMORA_ENGINE_COUNT] = {"tesseract", "deep"};
    return engine >= 0 && engine < VELMORA_ENGINE_COUNT ? engines[engine] : nullptr;
}

const char* reason_key(std::int32_t reason) {
    return reason >= 0 && reason < VELMORA_REASON_COUNT ? keys[reason] : nullptr;
}

std::string reason_advice(std::int32_t reason, const VelmoraAssessment& a,
                          const VelmoraAssessSettings& s) {
    // A reason the prediction gave while its measure is inside its own limit names the measure
    // without the limit ("3.9 wanted" would not hold).
    auto wanted = [](bool crossed, float limit) {
        return crossed ? ", " + number(limit) + " wanted" : std::string();
    };
    // How far a measure is towards its limit (1 at the limit), for choosing what to say.
    auto toward_max = [](float measure, float most) { return most > 0.0f ? measure / most : 0.0f; };
    switch (reason) {
        case VELMORA_REASON_BLURRED:
            return "text blurred (sharpness " + number(a.sharpness) +
                   wanted(a.sharpness < s.min_sharpness, s.min_sharpness) +
                   "): focus, and hold the camera and the page still";
        case VELMORA_REASON_MOTION_BLUR:
            return "text smeared in one direction (directional sharpness " +
                   number(a.directional_sharpness) +
                   wanted(a.directional_sharpness < s.min_directional_sharpness,
                          s.min_directional_sharpness) +
                   "): hold the camera still";
        case VELMORA_REASON_NOISY: {
            // The comparisons are strict: a measure exactly at its limit has not crossed it.
            const bool specks = a.speck_density > s.max_speck_density;
            const bool noise = a.contrast_to_noise < s.min_contrast_to_noise;
            const bool neither_crossed = !specks && !noise;
            const float speck_share = toward_max(a.speck_density, s.max_speck_density);
            // Contrast to noise is better when higher, so its share is the limit over the measure,
            // the inverse of toward_max; zero or less counts as at the limit and avoids the
            // division.
            const float noise_share =
                a.contrast_to_noise > 0.0f ? s.min_contrast_to_noise / a.contrast_to_noise : 1.0f;
            // Specks are named when they alone crossed, or when neither did and they are nearer
            // their limit. If both crossed, or the shares tie, noise is named: shares of 0.8 for
            // specks and 0.9 for noise give the noise sentence.
            if ((specks && !noise) || (neither_crossed && speck_share > noise_share)) {
                return number(a.speck_density) +
                       " specks per million pixels: clean the scanner glass or the lens";
            }
            return "noisy picture, contrast to noise " + number(a.contrast_to_noise) +
                   (noise ? " (" + number(s.min_contrast_to_noise) + " wanted)" : "") +
                   ": add more light";
        }
        case VELMORA_REASON_DARK: {
            const float share[4] = {a.dark_border_left, a.dark_border_top, a.dark_border_right,
                                    a.dark_border_bottom};
            float widest = 0.0f;
            for (float v : share) widest = std::max(widest, v);
            const bool paper_dark = a.paper_level < s.min_paper_level;
            const bool shadow = a.dark_fraction > s.max_dark_fraction;
            const bool border = widest > s.max_dark_border_fraction;
            // Without a crossed limit, the measure nearest its own limit is said.
            float nearest = 0.0f;
            // Stays 0 when a limit was crossed, so the tests on which below matter only when none
            // was.
            int which = 0;  // 0 paper, 1 shadow, 2 border
            if (!paper_dark && !shadow && !border) {
                const float paper = a.paper_level > 0.0f ? s.min_paper_level / a.paper_level : 1.0f;
                const float toward[3] = {paper, toward_max(a.dark_fraction, s.max_dark_fraction),
                                         toward_max(widest, s.max_dark_border_fraction)};
                for (int k = 0; k < 3; ++k) {
                    // Strictly greater, so a tie keeps the earlier entry: 0.6, 0.8 and 0.8 choose
                    // the shadow.
                    if (toward[k] > nearest) {
                        nearest = toward[k];
                        which = k;
                    }
                }
            }
            // Dark paper that crossed its limit outranks both others and falls through to the last
            // return; a crossed shadow outranks a crossed border.
            if ((shadow && !paper_dark) || which == 1) {
                return "shadow over " + percent(a.dark_fraction) +
                       " of the page: light the page evenly";
            }
            if ((border && !paper_dark) || which == 2) {
                // The bands over their threshold (the widest, when none is), by their edges.
                const float least = border ? s.max_dark_border_fraction : widest;
                std::uint32_t bits = 0;
                for (int e = 0; e < 4; ++e) {
                    // With a limit of 0.02 and shares of 0.05, 0.03, 0 and 0, left and top are
                    // named, with the widest, "5 %". Without a crossed limit least equals widest,
                    // so the first test fails and the equality picks the widest band and its ties;
                    // it can be exact because widest is a copy of one of the shares.
                    if (share[e] > least || (!border && share[e] == widest)) bits |= 1u << e;
                }
                return "dark border along " + edges(bits) + ", " + percent(widest) +
                       " of the page wide: close the scanner lid or crop the border";
            }
            return "paper level " + number(a.paper_level) + ": add more light";
        }
        case VELMORA_REASON_FAINT:
            if (!(a.contrast < s.min_contrast) && a.faint_text_share > 0.0f) {
                // The page's contrast suffices; part of its text is faint (a highlight, a
                // shadow, a faint corner).
                return "faint text over " + percent(a.faint_text_share) +
                       " of the text (contrast down to " + number(a.tile_contrast_low) +
                       " gray levels): light the page evenly, without glare";
            }
            // Also the sentence for a page whose contrast is under the limit, whatever its faint
            // share; the limit is then quoted.
            return "faint print, contrast " + number(a.contrast) + " gray levels" +
                   (a.contrast < s.min_contrast ? " (" + number(s.min_contrast) + " wanted)" : "") +
                   ": scan darker or use a better original";
        case VELMORA_REASON_TEXT_TOO_SMALL: {
            // Rounded up to a tenth so that the enlarged text reaches the limit: 13 px with 20
            // wanted gives 15.38, then 16, so 1.6 and 20.8 px, where 1.5 would stop at 19.5.
            // Without a measured height it is 2.
            const double factor =
                a.text_height_px > 0.0f
                    ? std::ceil(10.0 * s.min_text_height_px / a.text_height_px) / 10.0
                    : 2.0;
            // Text at or above the limit gives a factor of 1 or less (25 px with 20 wanted gives
            // 0.8), which would advise no enlargement, so no factor is named.
            if (!(factor > 1.0)) {
                return "text " + number(a.text_height_px) +
                       " px high: scan at a higher resolution, or move closer";
            }
            return "text " + number(a.text_height_px) + " px high: scan at " + number(factor) +
                   " times the resolution or more, or move closer";
        }
        case VELMORA_REASON_SKEWED:
            // The tilt is given without its direction. A hex escape takes in all hex digits that
            // follow, so the character after \xB0 must not be one; here the colon ends it.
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
            // A code without a case gets an empty sentence, where reason_key answers a code out of
            // range with nullptr.
            return std::string();
    }
}

}  // namespace assess
}  // namespace velmora
