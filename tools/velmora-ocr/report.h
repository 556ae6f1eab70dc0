// What velmora-ocr found on each page, printed as text lines, one JSON document or JSON Lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image.h"
#include "velmora_ocr_core.h"
#include "verdict.h"

namespace velmora::cli {

// One page of one input (a single-page file has one page), or an input that could not be opened
// at all (page 0).
struct FileReport {
    std::string path;
    std::int32_t page = 0;   // from 1; 0: the whole file failed before its pages were known
    std::int32_t pages = 0;  // pages in the file (0 when unknown)
    std::string error;       // non-empty: the page could not be checked, for this reason
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    std::int32_t channels = 0;
    std::vector<DefectRecord> records;
    VelmoraScores scores{};  // the measurements of the pass (when error is empty)
    PageVerdict verdict;     // ready or retake, the measures and the located findings
    std::string annotated;   // the annotated copy written, if any
    PageOrigin origin;       // how the pixels were obtained (PDF pages: image or rendered)
};

// The scores as JSON: {"blur_variance", "impulse_count", "dark_blocks", "bright_blocks",
// "dark_pixels", "bright_pixels"}; a variance that was not measured (NaN) is null.
std::string scores_json(const VelmoraScores& scores);
// A resolution as JSON: a whole number, or to a tenth.
std::string dpi_json(double dpi);
// The settings as JSON, keyed by their names in the C header.
std::string settings_json(const VelmoraSettings& settings);
// ensures: a float as the shortest decimal that reads back as the same double (the float's
//   exact value), so that a reader converting it to single precision gets the same bits.
std::string float_json(float value);

// Kind names: for people ("impulse noise") and as JSON values ("impulse_noise").
const char* kind_name(std::int32_t kind);
const char* kind_key(std::int32_t kind);

// ensures: text fit for a terminal and for one line: control characters (C0, DEL and C1) as
//   \xHH and backslashes doubled, so that no name moves the cursor, changes colours or starts
//   a line of its own.
std::string terminal_safe(const std::string& text);

// The rectangles the annotated copy outlines: the defects, then the verdict's findings.
std::vector<DefectRecord> outlined(const FileReport& report);

// "PATH" for a single-page file, "PATH page N" for a page of a multi-page file, the path made
// terminal_safe.
std::string page_label(const FileReport& report);

// Text: one header line per page, the scores, verdict and measures lines, then one indented
// line per defect and per finding.
void print_text(std::FILE* out, const FileReport& report,
                const VelmoraAssessSettings& assess_settings);
// The closing line of a run over several pages.
struct RunCounts {
    std::size_t files = 0;
    std::size_t pages = 0;  // results: pages, and files that failed as a whole
    std::size_t with_defects = 0;
    std::size_t not_checked = 0;
    std::size_t ready = 0;    // pages ready for recognition
    std::size_t retake = 0;   // pages to be taken again
    std::size_t skipped = 0;  // files in folders that are not images
};
void print_text_summary(std::FILE* out, const RunCounts& counts);
// The counts as JSON: {"files", "pages", "with_defects", "clean", "not_checked", "skipped"}.
std::string summary_json(const RunCounts& counts);

// ensures: text as a JSON string: quotes, backslashes and control characters escaped; bytes
//   that are not valid UTF-8 become U+FFFD, so the output is always valid UTF-8.
std::string json_string(const std::string& text);
// ensures: text with every byte that starts no valid UTF-8 sequence replaced by U+FFFD.
std::string utf8_text(const std::string& text);
// ensures: whether text is valid UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool valid_utf8(const std::string& text);

// The JSON object of one page: "path" (and "path_hex", the path's bytes in hex, when the path
// is not valid UTF-8), "page", then "rows", "cols", "channels", "annotated", "records", or
// "error"; then "verdict", "measures" and "findings" (see verdict.h). Records on lines of their
// own unless `one_line`.
std::string page_json(const FileReport& report, bool one_line,
                      const VelmoraAssessSettings& assess_settings);

// JSON, streamed: the opening, one entry per page as it is checked, the closing. Keys are
// stable; docs/cli.md lists them.
class JsonWriter {
  public:
    JsonWriter(std::FILE* out, const std::string& mode_json, const VelmoraSettings& settings,
               std::int32_t dpi, std::size_t skipped, const VelmoraAssessSettings& assess_settings);
    void add(const FileReport& report);
    // The closing, with the run's counts as "summary".
    void finish(const RunCounts& counts);

  private:
    std::FILE* out_;
    VelmoraAssessSettings assess_settings_;
    bool first_ = true;
};

}  // namespace velmora::cli
