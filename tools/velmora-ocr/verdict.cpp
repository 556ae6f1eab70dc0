// The page's readiness verdict: try_assess, its options, and the verdict as text and JSON.
#include "verdict.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "options.h"
#include "report.h"

namespace velmora::cli {
namespace {

// Deleter for the findings array that try_assess hands out; assess_page gives the array to a
// unique_ptr with this type, so it goes back through release_block and not through delete.
struct BlockReleaser {
    void operator()(void* block) const { release_block(block); }
};

// The assess settings by name, in the order of the header, each with what its threshold does
// (--help's words; the defaults and ranges are the library's, asked at run time).
struct AssessField {
    // Spelled with underscores: the JSON key as it stands, and the source of the command-line
    // option by way of option_of.
    const char* name;
    // A pointer to member, so one table serves parsing, checking, JSON and help. It can point to
    // float fields alone, which is why the engine code is handled apart.
    float VelmoraAssessSettings::*field;
    const char* what;
};

// A row added here gains its option, its JSON key, its range check and its help lines with no
// other change in this file. Row order is also the order of the JSON and the help, and decides
// which of several bad values check_assess_settings names.
constexpr AssessField assess_fields[] = {
    {"min_text_height_px", &VelmoraAssessSettings::min_text_height_px,
     "text_too_small when the median text height is below F"},
    {"min_sharpness", &VelmoraAssessSettings::min_sharpness,
     "blurred when the sharpness is below F"},
    {"min_directional_sharpness", &VelmoraAssessSettings::min_directional_sharpness,
     "motion_blur when the directional sharpness is below F"},
    {"max_skew_degrees", &VelmoraAssessSettings::max_skew_degrees,
     "skewed when the text lines are tilted more than F degrees"},
    {"min_contrast", &VelmoraAssessSettings::min_contrast,
     "faint when paper minus ink is below F gray levels"},
    {"min_contrast_to_noise", &VelmoraAssessSettings::min_contrast_to_noise,
     "noisy when contrast over noise sigma is below F"},
    {"max_speck_density", &VelmoraAssessSettings::max_speck_density,
     "noisy when there are more than F specks per million pixels"},
    {"min_paper_level", &VelmoraAssessSettings::min_paper_level,
     "dark when the paper's gray value is below F"},
    {"max_dark_fraction", &VelmoraAssessSettings::max_dark_fraction,
     "dark when more than F of the image is shadowed or dark"},
    {"max_lighting_spread", &VelmoraAssessSettings::max_lighting_spread,
     "uneven_lighting when the paper level varies more than F"},
    {"max_glare_fraction", &VelmoraAssessSettings::max_glare_fraction,
     "glare when more than F of the image is glare"},
    {"min_margin_px", &VelmoraAssessSettings::min_margin_px,
     "text_cutoff when ink comes closer than F pixels to an edge"},
    {"max_dark_border_fraction", &VelmoraAssessSettings::max_dark_border_fraction,
     "dark when a dark band along an edge is wider than F of the image across it"},
    {"max_skew_spread_degrees", &VelmoraAssessSettings::max_skew_spread_degrees,
     "perspective when the halves' text lines differ by more than F degrees"},
    {"min_expected_accuracy", &VelmoraAssessSettings::min_expected_accuracy,
     "retake when the predicted accuracy (the score) is below F"},
};

// The option that picks the preset (VelmoraAssessSettings::engine, an enumeration).
constexpr const char* engine_option = "--engine";

// The presets' keys, "tesseract|deep", in code order.
std::string engine_keys(const char* separator) {
    // The separator goes before each key but the first, so none trails. A code without a key shows
    // as "?", because building a std::string from a null pointer is undefined.
    std::string keys;
    for (std::int32_t e = 0; e < VELMORA_ENGINE_COUNT; ++e) {
        const char* key = velmora_engine_key(e);
        keys += std::string(e ? separator : "") + (key != nullptr ? key : "?");
    }
    return keys;
}

// Turns a field name into its option: "max_skew_degrees" becomes "--max-skew-degrees".
std::string option_of(const char* name) {
    std::string option = std::string("--") + name;
    for (char& ch : option) {
        if (ch == '_') ch = '-';
    }
    return option;
}

// Compares against the dashed spelling, so an option typed with underscores is not found. The
// pointer returned leads into the static table and needs no release; it is null for an unknown
// option, and callers must test for that.
const AssessField* field_of_option(const std::string& option) {
    for (const AssessField& f : assess_fields) {
        if (option_of(f.name) == option) return &f;
    }
    return nullptr;
}

// The measures with a float value, by name, in the order of the header.
struct FloatMeasure {
    const char* name;
    float VelmoraAssessment::*field;
};

// The float measures stand in two tables because measures_json writes the margins and the cutoff
// edges between them; moving a row from one to the other moves its key in the JSON.
constexpr FloatMeasure float_measures[] = {
    {"text_height_px", &VelmoraAssessment::text_height_px},
    {"sharpness", &VelmoraAssessment::sharpness},
    {"directional_sharpness", &VelmoraAssessment::directional_sharpness},
    {"skew_degrees", &VelmoraAssessment::skew_degrees},
    {"ink_level", &VelmoraAssessment::ink_level},
    {"paper_level", &VelmoraAssessment::paper_level},
    {"contrast", &VelmoraAssessment::contrast},
    {"noise_sigma", &VelmoraAssessment::noise_sigma},
    {"contrast_to_noise", &VelmoraAssessment::contrast_to_noise},
};

constexpr FloatMeasure float_measures_after_edges[] = {
    {"lighting_spread", &VelmoraAssessment::lighting_spread},
    {"glare_fraction", &VelmoraAssessment::glare_fraction},
    {"speck_density", &VelmoraAssessment::speck_density},
    {"dark_fraction", &VelmoraAssessment::dark_fraction},
    {"dark_border_left", &VelmoraAssessment::dark_border_left},
    {"dark_border_top", &VelmoraAssessment::dark_border_top},
    {"dark_border_right", &VelmoraAssessment::dark_border_right},
    {"dark_border_bottom", &VelmoraAssessment::dark_border_bottom},
    {"skew_top_degrees", &VelmoraAssessment::skew_top_degrees},
    {"skew_bottom_degrees", &VelmoraAssessment::skew_bottom_degrees},
    {"skew_left_degrees", &VelmoraAssessment::skew_left_degrees},
    {"skew_right_degrees", &VelmoraAssessment::skew_right_degrees},
    {"skew_spread_degrees", &VelmoraAssessment::skew_spread_degrees},
    {"stroke_width_px", &VelmoraAssessment::stroke_width_px},
    {"ink_flip_fraction", &VelmoraAssessment::ink_flip_fraction},
    {"binarized_noise", &VelmoraAssessment::binarized_noise},
    {"merged_ink_fraction", &VelmoraAssessment::merged_ink_fraction},
    {"tile_contrast_low", &VelmoraAssessment::tile_contrast_low},
    {"tile_contrast_to_noise_low", &VelmoraAssessment::tile_contrast_to_noise_low},
    {"faint_text_share", &VelmoraAssessment::faint_text_share},
};

// Builds a JSON array whose items json_string writes as JSON strings; an empty list gives "[]".
std::string string_list(const std::vector<std::string>& items) {
    std::string j = "[";
    for (std::size_t i = 0; i < items.size(); ++i) j += (i ? ", " : "") + json_string(items[i]);
    return j + "]";
}

std::string edges_json(std::uint32_t edges) { return string_list(edge_names(edges)); }

// A measure for people: "-" when not finite (a page without text has no contrast to noise).
std::string shown(float value, const char* format) {
    // Infinity and NaN are caught before formatting. `format` must take exactly one double, and a
    // text beyond 31 characters is cut to the buffer.
    if (!std::isfinite(value)) return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, static_cast<double>(value));
    return text;
}

}  // namespace

std::int32_t assess_page(const unsigned char* pixels, std::int32_t rows, std::int32_t cols,
                         std::int32_t channels, const VelmoraAssessSettings& settings,
                         PageVerdict& verdict) {
    // The library fills a local copy, so a failed call has nothing of the caller's to undo. `size`
    // is set before the call because it tells the library how large a structure it was given.
    VelmoraAssessment assessment{};
    assessment.size = sizeof assessment;
    DefectRecord* raw = nullptr;
    std::int32_t count = 0;
    const std::int32_t status =
        try_assess(pixels, rows, cols, channels, &settings, &assessment, &raw, &count);
    if (status != VELMORA_STATUS_OK) return status;
    // Takes ownership before the copy below, since assign may throw std::bad_alloc and the block
    // must be released then too. A null pointer is not passed to the deleter.
    const std::unique_ptr<DefectRecord, BlockReleaser> findings(raw);
    verdict.findings.assign(raw, raw + count);
    // Stored after the findings: if copying those throws, the assessment in `verdict` is still the
    // earlier one.
    verdict.assessment = assessment;
    return status;
}

std::vector<std::int32_t> reason_codes(std::uint32_t reasons) {
    std::vector<std::int32_t> codes;
    // Code n is bit n, so reasons 0b1010 gives codes 1 and 3. Shifting an unsigned 32-bit value by
    // at most 31 is well defined.
    for (std::int32_t code = 0; code < 32; ++code) {
        if ((reasons >> code) & 1u) codes.push_back(code);
    }
    return codes;
}

// Asks for the sentence with a stack buffer first and uses the returned length to choose: negative
// means no sentence, so the key or "reason N" stands in; a length that fits is copied; a longer
// one is fetched again into a string of the right size.
std::string reason_advice(std::int32_t reason, const VelmoraAssessment& assessment,
                          const VelmoraAssessSettings& settings) {
    char text[256];
    const std::int32_t length =
        velmora_reason_advice(reason, &assessment, &settings, text, sizeof text);
    if (length < 0) {
        const char* key = velmora_reason_key(reason);
        return key != nullptr ? key : "reason " + std::to_string(reason);
    }
    // The length leaves out the terminating zero, so the comparison is strict: 255 characters fit
    // in the 256 bytes, 256 do not.
    if (static_cast<std::size_t>(length) < sizeof text) return std::string(text, length);
    // One byte more than the text, for the terminator the library writes; the resize below drops
    // it again.
    std::string longer(static_cast<std::size_t>(length) + 1, '\0');
    velmora_reason_advice(reason, &assessment, &settings, longer.data(), length + 1);
    longer.resize(static_cast<std::size_t>(length));
    return longer;
}

std::vector<std::string> edge_names(std::uint32_t edges) {
    std::vector<std::string> names;
    // The order of these tests fixes the order of the names, whatever the bit values are. Bits
    // other than these four are ignored.
    if (edges & VELMORA_EDGE_LEFT) names.emplace_back("left");
    if (edges & VELMORA_EDGE_TOP) names.emplace_back("top");
    if (edges & VELMORA_EDGE_RIGHT) names.emplace_back("right");
    if (edges & VELMORA_EDGE_BOTTOM) names.emplace_back("bottom");
    return names;
}

bool without_text(const VelmoraAssessment& assessment) { return assessment.text_components == 0; }

// The reasons are listed whenever their bits are set, independent of `ready`. The first follows ":
// " and the later ones "; ", so without reasons the score comes right after the verdict word. A
// score that is not finite shows as "-".
std::string verdict_text(const VelmoraAssessment& a, const VelmoraAssessSettings& settings) {
    std::string text = a.ready ? "ready" : "retake";
    if (without_text(a)) text += ", a page without text";
    const std::vector<std::int32_t> codes = reason_codes(a.reasons);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        text += (i ? "; " : ": ") + reason_advice(codes[i], a, settings);
    }
    return text + " (score " + shown(a.score, "%.2f") + ")";
}

void print_measures_text(std::FILE* out, const VelmoraAssessment& a) {
    // Both branches leave the line open and the print after them ends it. Height and skew describe
    // text lines, so they are left out for a page without text.
    if (without_text(a)) {
        std::fputs("  measures       no text", out);
    } else {
        // The strings from shown are temporaries that live until the end of the whole call, so
        // their c_str() pointers stay valid while fprintf reads them.
        std::fprintf(out, "  measures       text %s px high (%d characters), skew %s deg",
                     shown(a.text_height_px, "%.1f").c_str(), a.text_components,
                     shown(a.skew_degrees, "%.2f").c_str());
    }
    std::fprintf(out, ", sharpness %s, contrast %s, noise %s, margins %d/%d/%d/%d px\n",
                 shown(a.sharpness, "%.2f").c_str(), shown(a.contrast, "%.0f").c_str(),
                 shown(a.noise_sigma, "%.1f").c_str(), a.margin_left, a.margin_top, a.margin_right,
                 a.margin_bottom);
}

// "reasons" and "advice" are filled in the same loop and run in parallel: entry i of one explains
// entry i of the other. Keep them the same length when changing the loop.
std::string verdict_json(const VelmoraAssessment& a, const VelmoraAssessSettings& settings) {
    std::vector<std::string> keys;
    std::vector<std::string> advice;
    for (const std::int32_t code : reason_codes(a.reasons)) {
        const char* key = velmora_reason_key(code);
        // A code without a key still gets an entry, such as "reason_12", so the lists stay
        // aligned.
        keys.emplace_back(key != nullptr ? key : "reason_" + std::to_string(code));
        advice.push_back(reason_advice(code, a, settings));
    }
    return std::string("{\"ready\": ") + (a.ready ? "true" : "false") +
           ", \"score\": " + float_json(a.score) + ", \"reasons\": " + string_list(keys) +
           ", \"advice\": " + string_list(advice) +
           ", \"without_text\": " + (without_text(a) ? "true" : "false") + "}";
}

// Keys come out in a fixed order: the component count, the first table, margins, the two edge
// lists, then the second table.
std::string measures_json(const VelmoraAssessment& a) {
    std::string j = "{\"text_components\": " + std::to_string(a.text_components);
    for (const FloatMeasure& m : float_measures) {
        // The dot in m.field binds tighter than .*, so this reads the member of `a` that the table
        // row points to.
        j += std::string(", \"") + m.name + "\": " + float_json(a.*m.field);
    }
    j += ", \"margins\": {\"left\": " + std::to_string(a.margin_left) +
         ", \"top\": " + std::to_string(a.margin_top) +
         ", \"right\": " + std::to_string(a.margin_right) +
         ", \"bottom\": " + std::to_string(a.margin_bottom) + "}";
    j += ", \"text_cutoff_edges\": " + edges_json(a.text_cutoff_edges);
    j += ", \"document_cutoff_edges\": " + edges_json(a.document_cutoff_edges);
    for (const FloatMeasure& m : float_measures_after_edges) {
        j += std::string(", \"") + m.name + "\": " + float_json(a.*m.field);
    }
    return j + "}";
}

// With `one_line` the records are joined by ", "; otherwise each starts on its own line, indented
// by six spaces. An empty list is "[]" in both forms.
std::string findings_json(const std::vector<DefectRecord>& findings, bool one_line) {
    std::string j = "[";
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const DefectRecord& r = findings[i];
        char record[200];
        // The longest separator, the fixed text and five numbers of up to 11 characters take 122
        // characters, which leaves 77 for the kind key in the 200 bytes. The key goes between the
        // quotes unescaped, so it must hold no character that JSON escapes.
        std::snprintf(record, sizeof record,
                      "%s%s{\"kind\": \"%s\", \"code\": %d, \"x\": %d, \"y\": %d, "
                      "\"width\": %d, \"height\": %d}",
                      i == 0 ? "" : (one_line ? ", " : ","), one_line ? "" : "\n      ",
                      kind_key(r.kind), r.kind, r.x, r.y, r.width, r.height);
        j += record;
    }
    return j + (findings.empty() || one_line ? "]" : "\n    ]");
}

std::string assess_settings_json(const VelmoraAssessSettings& settings) {
    const char* key = velmora_engine_key(settings.engine);
    // An engine code without a key is written as a bare number instead of a quoted string.
    std::string j =
        "{\"engine\": " + (key != nullptr ? json_string(key) : std::to_string(settings.engine));
    for (const AssessField& f : assess_fields) {
        j += std::string(", \"") + f.name + "\": " + float_json(settings.*f.field);
    }
    return j + "}";
}

bool is_assess_option(const std::string& name) {
    return name == engine_option || field_of_option(name) != nullptr;
}

// The key must match exactly, including case; codes that have no key are passed over.
std::int32_t parse_engine(const std::string& value) {
    for (std::int32_t e = 0; e < VELMORA_ENGINE_COUNT; ++e) {
        const char* key = velmora_engine_key(e);
        if (key != nullptr && value == key) return e;
    }
    throw UsageError("invalid value '" + value + "' for --engine (" + engine_keys(", ") + ")");
}

void set_assess_option(const std::string& name, const std::string& value,
                       VelmoraAssessSettings& settings) {
    if (name == engine_option) {
        settings.engine = parse_engine(value);
        return;
    }
    const AssessField* f = field_of_option(name);
    if (f == nullptr) throw UsageError("unknown option '" + name + "'");
    char* end = nullptr;
    // strtof sets errno on a range error but does not clear it on success, so an old ERANGE would
    // otherwise make a good number look bad.
    errno = 0;
    const float number = std::strtof(value.c_str(), &end);
    // strtof skips leading white space, and for an empty string it returns 0 with `end` at the
    // terminator, which would pass the test for leftover text. Both cases are refused here.
    const bool starts = !value.empty() && !std::isspace(static_cast<unsigned char>(value[0]));
    // Refuses leftover text ("2px"), NaN, and numbers too large for a float: "1e50" comes back as
    // infinity with ERANGE. A number so small that it becomes 0 is kept as 0, and a typed "inf"
    // gets through, so whether infinity is allowed is left to check_assess_settings.
    if (!starts || *end != '\0' || std::isnan(number) || (errno == ERANGE && number != 0)) {
        throw UsageError("invalid value '" + value + "' for " + name + " (a number)");
    }
    // Stored without a range check; that is the work of check_assess_settings once the settings
    // are complete.
    settings.*f->field = number;
}

namespace {

// Whether try_assess takes the settings. A small black page: the library checks the settings
// before it reads any pixel, and such a page costs microseconds when they are taken.
bool library_takes(const VelmoraAssessSettings& settings) {
    static const unsigned char page[16 * 16] = {};
    VelmoraAssessment a{};
    a.size = VELMORA_ASSESSMENT_SIZE_VERDICT;
    return try_assess(page, 16, 16, 1, &settings, &a, nullptr, nullptr) == VELMORA_STATUS_OK;
}

// When the library gives no preset for the code, the defaults that need no engine are used, so
// callers get filled settings even for an unknown engine code.
VelmoraAssessSettings default_assess_settings(std::int32_t engine = VELMORA_ENGINE_TESSERACT) {
    VelmoraAssessSettings defaults{};
    if (velmora_default_assess_settings_for(engine, &defaults) != VELMORA_STATUS_OK) {
        velmora_default_assess_settings(&defaults);
    }
    return defaults;
}

// Changes one field of settings that are otherwise the defaults, so that a refusal can be put down
// to this value.
bool takes_value(const AssessField& f, float value) {
    VelmoraAssessSettings one = default_assess_settings();
    one.*f.field = value;
    return library_takes(one);
}

// The floats in their order as whole numbers (-0 and 0 are one), so that a bound is found by
// bisection on them.
std::int64_t float_order(float value) {
    // A float's bits are a sign and a magnitude, and for one sign a larger magnitude means a
    // larger number, so neighbouring floats become neighbouring integers. 1.0f is 0x3f800000,
    // giving 1065353216, and -1.0f gives -1065353216. The result is 64 bits wide because the
    // distance between two orders can exceed 32 signed bits.
    std::int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits >= 0 ? bits : -static_cast<std::int64_t>(bits & 0x7fffffff);
}

float float_of_order(std::int64_t order) {
    // The inverse of float_order: a negative order becomes its magnitude with the sign bit set.
    // Order 0 gives +0, so a bound at zero prints as "0" and not "-0".
    const std::uint32_t bits = order >= 0 ? static_cast<std::uint32_t>(order)
                                          : static_cast<std::uint32_t>(-order) | 0x80000000u;
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The last value the library takes going from the field's default towards `end` (an
// infinity), or `end` itself when the library takes it: the field's range is one interval
// around its default, as the library checks it.
float bound(const AssessField& f, float end) {
    // Testing the infinity first sets up the search: from here on `taken` is a value the library
    // takes, provided it takes its own default, and `refused` is one it does not.
    if (takes_value(f, end)) return end;
    std::int64_t taken = float_order(default_assess_settings().*f.field);
    std::int64_t refused = float_order(end);
    // The search runs upwards or downwards depending on `end`, hence the test in both directions.
    // It stops when the two are neighbouring floats, after about 32 library calls at most, as the
    // distance is below 2^32 and halves each time.
    while (taken - refused > 1 || refused - taken > 1) {
        // Dividing the signed difference rounds towards `taken`, so the middle lies strictly
        // between the two and the loop gets closer each time. With taken 10 and refused 5 it is 10
        // + (-2) = 8.
        const std::int64_t middle = taken + (refused - taken) / 2;
        (takes_value(f, float_of_order(middle)) ? taken : refused) = middle;
    }
    return float_of_order(taken);
}

// The values a field takes as the library checks them: "0 to 90", "0 or more".
std::string accepted_range(const AssessField& f) {
    // An infinite result means the library takes infinity itself on that side, so that side has no
    // limit to print. Both bounds are searched anew at each call.
    const float low = bound(f, -INFINITY);
    const float high = bound(f, INFINITY);
    if (std::isinf(low) && std::isinf(high)) return "any number but NaN";
    if (std::isinf(high)) return shown(low, "%g") + " or more";
    if (std::isinf(low)) return shown(high, "%g") + " or less";
    return shown(low, "%g") + " to " + shown(high, "%g");
}

// Where the assess settings' defaults and ranges are explained, for a usage error about one.
constexpr const char* assess_settings_docs =
    "the defaults and ranges: velmora-ocr check --help, man velmora-ocr, docs/assess.md";

}  // namespace

// Tries the settings as a whole first, then puts the fields one by one into the engine's defaults
// to find the one to blame. With several bad values, the message names the first in table order.
std::string check_assess_settings(const VelmoraAssessSettings& settings) {
    if (library_takes(settings)) return "";
    const VelmoraAssessSettings defaults = default_assess_settings(settings.engine);
    for (const AssessField& f : assess_fields) {
        VelmoraAssessSettings one = defaults;
        one.*f.field = settings.*f.field;
        if (!library_takes(one)) {
            const float value = settings.*f.field;
            // shown would print an infinity as "-", so infinities are spelled out here.
            return "value " +
                   (std::isinf(value) ? std::string(value > 0 ? "inf" : "-inf")
                                      : shown(value, "%g")) +
                   " for " + option_of(f.name) + " is out of range: " + accepted_range(f);
        }
    }
    // Reached when no field is refused by itself, so the cause is a combination of values or
    // something outside the table, such as the engine code.
    return "the assess settings are refused by the library together";
}

std::string assess_settings_see() { return assess_settings_docs; }

std::string assess_settings_help() {
    // Indexed by engine code, which relies on the codes running from 0 to VELMORA_ENGINE_COUNT -
    // 1.
    VelmoraAssessSettings presets[VELMORA_ENGINE_COUNT];
    for (std::int32_t e = 0; e < VELMORA_ENGINE_COUNT; ++e) presets[e] = default_assess_settings(e);
    const std::string indent(33, ' ');
    // Pads the option to the 33-column description start. "    --max-dark-border-fraction F" has
    // 32 characters and gets one space; "    --min-directional-sharpness F" has 33, which leaves
    // no room for a space, so its description starts on the next line.
    const auto option_column = [&](std::string option) {
        return option + (option.size() < 33 ? std::string(33 - option.size(), ' ') : "\n" + indent);
    };
    const char* first = velmora_engine_key(VELMORA_ENGINE_TESSERACT);
    std::string text = option_column(std::string("    ") + engine_option + " " + engine_keys("|")) +
                       "the kind of engine that will read the pages: its preset's\n" + indent +
                       "prediction and defaults; the options below override them\n" + indent +
                       "(default " + (first != nullptr ? first : "?") + ")\n";
    for (const AssessField& f : assess_fields) {
        // One default when the presets agree, else each preset's.
        std::string defaults = shown(presets[0].*f.field, "%g");
        bool differ = false;
        // Compares the floats exactly, so presets that differ by less than %g prints are still
        // listed separately.
        for (const VelmoraAssessSettings& p : presets) differ |= p.*f.field != presets[0].*f.field;
        if (differ) {
            // Rebuilds the text as "KEY VALUE, KEY VALUE" in code order, dropping the single
            // default put there above.
            defaults.clear();
            for (std::int32_t e = 0; e < VELMORA_ENGINE_COUNT; ++e) {
                const char* key = velmora_engine_key(e);
                defaults += std::string(e ? ", " : "") + (key != nullptr ? key : "?") + " " +
                            shown(presets[e].*f.field, "%g");
            }
        }
        // The range is worked out by probing the library while the help is built, so it follows
        // the library's checks without a number being kept here.
        text += option_column("    " + option_of(f.name) + " F") + f.what + "\n" + indent +
                "(default " + defaults + "; " + accepted_range(f) + ")\n";
    }
    return text;
}

}  // namespace velmora::cli
