// The HTML report of a check run: DIR/index.html, and DIR/pages/ with a thumbnail of every page
// and an annotated copy of every page with defects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image.h"
#include "report.h"
#include "velmora_ocr_core.h"

namespace velmora::cli {

// One row of the report: the page's result and the pictures written for it, as paths relative
// to the report's folder (empty when none).
struct ReportRow {
    FileReport report;
    std::string thumbnail;
    std::string annotated;
};

// ensures: the page's pictures in DIR/pages/: NNNNNN.thumb.png (the page, or its annotated copy
//   when it has defects, fitted into 160 x 160) and, for a page with defects,
//   NNNNNN.annotated.EXT (EXT jpg when `jpeg`, else png), where NNNNNN is `index` + 1.
//   `annotated` is the annotated copy when the caller made one already (else it is made here).
//   A picture whose path `is_input` names is not written. Returns the row's picture paths; a
//   failure leaves them empty and gives the reason in `error`.
// throws: std::bad_alloc.
ReportRow write_report_pictures(const std::string& dir, std::size_t index, const Image& image,
                                const Image* annotated, const FileReport& report, bool jpeg,
                                const std::function<bool(const std::string&)>& is_input,
                                std::string& error);

// The run's totals for the summary at the top.
struct ReportSummary {
    std::size_t files = 0;
    std::size_t skipped = 0;
    std::vector<std::string> skipped_files;  // the paths of the files skipped
    std::vector<std::int32_t> modes = {101};
    VelmoraSettings settings{};
    std::int32_t dpi = 0;      // PDF pages: forced resolution, 0 for each page's own
    std::string command_line;  // as typed, words quoted for the shell
    std::string started;       // local date and time of the run's start
    VelmoraAssessSettings assess{};  // the verdict's thresholds (their advice quotes them)
};

// ensures: DIR/index.html: one self-contained page (no request leaves DIR) with the summary and
//   one row per page led by its verdict (ready or retake, the reasons in words), sortable and
//   filterable by verdict, reason and kind. Every name enters the page as JSON data
//   that the page's script puts into text nodes, never as markup.
// throws: ImageError when the file cannot be written.
void write_html_report(const std::string& dir, const std::vector<ReportRow>& rows,
                       const ReportSummary& summary);

// ensures: a small copy of the image that fits into side x side pixels (each pixel the mean of
//   the block it covers), RGB or gray as the image is.
Image thumbnail(const Image& image, std::int32_t side);

}  // namespace velmora::cli
