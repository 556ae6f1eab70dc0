// The readiness verdict of a page (ready for recognition, or to be taken again), its measures and
// located findings: running try_assess, the assess options, and the verdict in text and JSON.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "velmora_ocr_core.h"

namespace velmora::cli {

struct FileReport;

// The verdict of one page as try_assess gives it.
struct PageVerdict {
    VelmoraAssessment assessment{};      // size 0: not assessed
    std::vector<DefectRecord> findings;  // kinds VELMORA_DEFECT_GLARE .. TEXT_CUTOFF
};

// ensures: runs try_assess on the page (the layout of detect_defects) at `settings`; on success
//   `verdict` holds the whole assessment and the findings. Returns the library's status;
//   `verdict` is left as it was on failure.
// throws: std::bad_alloc.
std::int32_t assess_page(const unsigned char* pixels, std::int32_t rows, std::int32_t cols,
                         std::int32_t channels, const VelmoraAssessSettings& settings,
                         PageVerdict& verdict);

// The reason codes whose bits are set in `reasons`, in code order.
std::vector<std::int32_t> reason_codes(std::uint32_t reasons);
// The library's sentence for a reason of the assessment (the key when it has none).
std::string reason_advice(std::int32_t reason, const VelmoraAssessment& assessment,
                          const VelmoraAssessSettings& settings);
// The names of the VELMORA_EDGE_* bits set: "left", "top", "right", "bottom".
std::vector<std::string> edge_names(std::uint32_t edges);
// Whether the page holds no character-sized ink at all.
bool without_text(const VelmoraAssessment& assessment);

// "ready (score 0.93)", "retake: ADVICE; ADVICE (score 0.41)", with ", a page without text"
// after the verdict word on a page without text.
std::string verdict_text(const VelmoraAssessment& assessment,
                         const VelmoraAssessSettings& settings);
// The measures line of a page in the text output: "  measures       text H px high (N
// characters), skew D deg, sharpness S, contrast C, noise N, margins L/T/R/B px".
void print_measures_text(std::FILE* out, const VelmoraAssessment& assessment);

// {"ready": B, "score": S, "reasons": [KEY, ...], "advice": [SENTENCE, ...], "text": B}
std::string verdict_json(const VelmoraAssessment& assessment,
                         const VelmoraAssessSettings& settings);
// The measures keyed by their names in VelmoraAssessment; the four margins as "margins":
// {"left", "top", "right", "bottom"}, the edge bits as lists of edge names.
std::string measures_json(const VelmoraAssessment& assessment);
// The findings as JSON records, as the defects' records are written.
std::string findings_json(const std::vector<DefectRecord>& findings, bool one_line);
// The assess settings keyed by their names in the C header.
std::string assess_settings_json(const VelmoraAssessSettings& settings);

// Command-line options of the assess thresholds: --NAME with NAME a field of
// VelmoraAssessSettings, its underscores written as dashes (--max-skew-degrees 2), and --engine
// KEY for the preset (a key of velmora_engine_key).
bool is_assess_option(const std::string& name);
// ensures: the code of the preset whose key is `value`. throws: UsageError naming the keys.
std::int32_t parse_engine(const std::string& value);
// ensures: the option's value stored in its field (--engine: the code alone, not the preset's
//   defaults). throws: UsageError for a value that is not a number (not a key for --engine).
void set_assess_option(const std::string& name, const std::string& value,
                       VelmoraAssessSettings& settings);
// ensures: "" when the library takes the settings, else the reason (a usage error's text, with
//   the range of the option refused); asks the library itself, so that the ranges are the
//   library's.
std::string check_assess_settings(const VelmoraAssessSettings& settings);
// Where a usage error about an assess setting sends the reader (the help, the man page and the
// doc that hold the defaults and ranges).
std::string assess_settings_see();
// The ASSESS SETTINGS lines of --help: each option, what its threshold does, and its default and
// range as the library gives them (velmora_default_assess_settings, try_assess's checks), so that
// the help and the man page made from it carry them.
std::string assess_settings_help();

}  // namespace velmora::cli
