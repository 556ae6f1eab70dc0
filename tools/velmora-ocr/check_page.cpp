// One page of a check run: the library's passes, the verdict and the page's pictures.
#include "check_page.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "annotate.h"

namespace velmora::cli {
namespace {

// The detectors of every mode asked for: one library pass per mode, in order; their records
// one after the other and each score from the pass that measured it.
std::int32_t analyze_modes(const Options& options, const Image& image,
                           std::vector<DefectRecord>& records, VelmoraScores& scores) {
    for (std::size_t i = 0; i < options.modes.size(); ++i) {
        DefectRecord* raw = nullptr;
        std::int32_t count = 0;
        VelmoraScores pass{};
        // Tells the library how large the struct is. Each round starts with a new, zeroed pass, so
        // this has to be set again before the call.
        pass.size = sizeof pass;
        const std::int32_t status =
            try_analyze(options.modes[i], image.pixels.data(), image.rows, image.cols,
                        image.channels, &options.settings, &raw, &count, &pass);
        if (status != VELMORA_STATUS_OK) return status;
        // The block gets its owner before the insert below, which can throw std::bad_alloc; either
        // way it goes back through release_block.
        const std::unique_ptr<DefectRecord, BlockReleaser> block(raw);
        records.insert(records.end(), raw, raw + count);
        // The first pass's scores are taken whole, so the fields that are not merged below keep
        // what that pass gave.
        if (i == 0) {
            scores = pass;
            continue;
        }
        // A pass marks what it did not measure with NaN or -1. With dark,blur the first pass may
        // give 12 dark blocks and a NaN variance, the second -1 blocks and a variance of 80: the
        // page ends with 12 and 80. A measured count of 0 passes the >= 0 tests and is kept.
        if (!std::isnan(pass.blur_variance)) scores.blur_variance = pass.blur_variance;
        if (pass.impulse_count >= 0) scores.impulse_count = pass.impulse_count;
        if (pass.dark_blocks >= 0) scores.dark_blocks = pass.dark_blocks;
        if (pass.bright_blocks >= 0) scores.bright_blocks = pass.bright_blocks;
    }
    return VELMORA_STATUS_OK;
}

}  // namespace

void check_image(const Options& options, const std::function<bool(const std::string&)>& is_input,
                 const Image& image, const std::string& annotated, bool jpeg, std::size_t picture,
                 PageResult& result) {
    FileReport& report = result.report;
    report.rows = image.rows;
    report.cols = image.cols;
    report.channels = image.channels;
    const std::int32_t status = analyze_modes(options, image, report.records, report.scores);
    if (status != VELMORA_STATUS_OK) {
        report.error = std::string("cannot check: ") + status_message(status);
        // Passes that finished before the failing one have left their records here; a page with an
        // error lists none.
        report.records.clear();
        return;
    }
    const std::int32_t assessed = assess_page(image.pixels.data(), image.rows, image.cols,
                                              image.channels, options.assess, report.verdict);
    if (assessed != VELMORA_STATUS_OK) {
        report.error = std::string("cannot assess: ") + status_message(assessed);
        report.records.clear();
        return;
    }
    Image marked;
    if (!annotated.empty()) {
        // Drawn before is_input is asked: even when the copy may not be written, the report
        // pictures below still use it.
        marked = annotate(image, outlined(report));
        if (is_input(annotated)) {
            result.annotate_error = annotated + ": not written, it is one of the input files";
        } else {
            try {
                write_image(annotated, marked, annotated_writing);
                // Set only once the file is written, so the report names no copy that failed. The
                // failure goes to annotate_error, and the page keeps its records and verdict.
                report.annotated = annotated;
            } catch (const ImageError& e) {
                result.annotate_error = annotated + ": " + e.what();
            }
        }
    }
    if (!options.report_dir.empty()) {
        result.row = write_report_pictures(options.report_dir, provisional_pictures + picture,
                                           image, marked.pixels.empty() ? nullptr : &marked, report,
                                           jpeg, is_input, result.report_error);
    }
}

PageResult check_page(const Options& options,
                      const std::function<bool(const std::string&)>& is_input, PageSource& source,
                      const PagesOfFile& file, std::int32_t page, MemoryBudget& budget,
                      const std::function<std::size_t()>& next_picture) {
    PageResult result;
    FileReport& report = result.report;
    report.path = file.label;
    report.page = page + 1;
    report.pages = file.pages;
    try {
        // Declared outside the inner try so that the budget's bytes stay held until check_image
        // has returned; they go back when the outer try block is left.
        AdmittedPage admitted;
        try {
            admitted = read_admitted(source, page, budget);
            report.origin = source.origin();
        } catch (const ImageError& e) {
            report.error = e.what();
            return result;
        }
        std::string annotated;
        if (!options.annotate_dir.empty()) {
            std::string name = file.stem;
            // Names count pages from 1: page 0 of a three-page scan gives scan.p1.annotated.png, a
            // single-page one scan.annotated.png.
            if (file.pages > 1) name += ".p" + std::to_string(page + 1);
            name += std::string(".annotated.") + (file.jpeg ? "jpg" : "png");
            annotated = (std::filesystem::path(options.annotate_dir) / name).string();
        }
        // Asked for only after the page was read, so a page that could not be read uses up no
        // number.
        const std::size_t picture = options.report_dir.empty() ? 0 : next_picture();
        check_image(options, is_input, admitted.image, annotated, file.jpeg, picture, result);
    } catch (const std::bad_alloc&) {
        report.error = "out of memory";
    }
    return result;
}
}  // namespace velmora::cli
