// The command line of velmora-ocr, parsed into what to do.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "velmora_ocr_core.h"

namespace velmora::cli {

// A command line the tool cannot follow; what() is the one-line reason.
class UsageError : public std::runtime_error {
  public:
    // `see`: where the reader finds what the command line should have said.
    explicit UsageError(const std::string& what, std::string see = "see 'velmora-ocr --help'")
        : std::runtime_error(what), see_(std::move(see)) {}
    const std::string& see() const { return see_; }

  private:
    std::string see_;
};

enum class Command { help, version, check, extend };

struct Options {
    Command command = Command::help;
    Command help_of = Command::help;  // with help: the command whose part is wanted (help: all)
    std::vector<std::string> files;   // check: the images and folders; extend: IN and OUT
    // check
    std::vector<std::int32_t> modes = {101};  // one library pass each; 101: all four detectors
    bool json = false;
    bool jsonl = false;
    bool fail_on_defect = false;
    bool fail_on_retake = false;
    std::string annotate_dir;   // empty: no annotated copies
    std::string report_dir;     // empty: no HTML report
    std::string files_from;     // empty: none; "-": standard input
    std::string output;         // -o: the report goes there instead of standard output
    bool quiet = false;         // only pages with defects (and the summary)
    bool summary_only = false;  // only the summary
    std::int32_t jobs = 0;      // 0: one per processor
    std::int32_t dpi = 0;       // PDF pages: forced resolution; 0: each page's own
    // Budgets: pixels of one page, bytes of the pages in work together (and of one page's
    // reading), seconds one PDF page may render. The defaults fit a machine of 2 cores and
    // 24 GB.
    std::int64_t max_pixels = 300'000'000;
    std::int64_t max_memory = std::int64_t{8} << 30;
    double timeout = 60;
    VelmoraSettings settings{};      // the detectors' thresholds; parse_options sets the defaults
    VelmoraAssessSettings assess{};  // the verdict's thresholds; parse_options sets the defaults
    // extend
    std::int32_t new_cols = -1;
    std::int32_t new_rows = -1;
    bool white = false;
};

// ensures: the options of argv (argv[0] is the program); --help and --version win over
//   anything else on the line.
// throws: UsageError for an unknown command or option, a missing or bad value, or a wrong number
//   of files.
Options parse_options(int argc, const char* const* argv);

// The text of --help: the whole manual, or the part of one command (check or extend).
std::string help_text(Command command = Command::help);

// ensures: the mode as JSON: the number of a single pass, else an array of the passes.
std::string modes_json(const std::vector<std::int32_t>& modes);

}  // namespace velmora::cli
