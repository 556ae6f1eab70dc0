// One page of a check run: checked, verdict given, its annotated copy and report pictures.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "admission.h"
#include "html_report.h"
#include "image.h"
#include "options.h"
#include "report.h"
#include "velmora_ocr_core.h"

namespace velmora::cli {

// Gives a block the library returned back to it.
struct BlockReleaser {
    void operator()(void* block) const { release_block(block); }
};

// What a worker hands on for one page (or a file that could not be opened).
struct PageResult {
    FileReport report;
    std::string annotate_error;
    ReportRow row;             // with --report: the page's pictures
    std::string report_error;  // with --report: why a picture could not be written
};

// The encoders' settings for annotated copies: written in about the time the input takes to
// decode (JPEG at quality 90 for a JPEG; PNG at zlib's level 1 for the rest).
constexpr WriteOptions annotated_writing{1, 90};

// A page's report pictures go under provisional numbers from this one on (see number_pictures).
constexpr std::size_t provisional_pictures = 1'000'000'000;

// Checks one decoded page: the detectors of every mode asked for and the verdict, then (when
// asked) its annotated copy at `annotated` and its report pictures under the provisional number
// provisional_pictures + picture. No copy is written over an input (`is_input`).
void check_image(const Options& options, const std::function<bool(const std::string&)>& is_input,
                 const Image& image, const std::string& annotated, bool jpeg, std::size_t picture,
                 PageResult& result);

// An open file whose pages are checked: its name as reported, its annotated copies' stem, its
// page count, and whether its copies are JPEG.
struct PagesOfFile {
    std::string label;
    std::string stem;
    std::int32_t pages = 0;
    bool jpeg = false;
};

// ensures: page `page` of `source` read once the budget admits it (see read_admitted) and
//   checked while its bytes are held; a page that cannot be read or is over a limit is its
//   error, and running out of memory is "out of memory". next_picture() gives the page's
//   provisional report picture number when --report asks for pictures.
PageResult check_page(const Options& options,
                      const std::function<bool(const std::string&)>& is_input, PageSource& source,
                      const PagesOfFile& file, std::int32_t page, MemoryBudget& budget,
                      const std::function<std::size_t()>& next_picture);
}  // namespace velmora::cli
