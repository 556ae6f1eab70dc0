// A check run's output, handed on in input order.
#include "run_output.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

namespace velmora::cli {

// One line on standard error; names in it cannot reach the terminal raw.
void print_line(const std::string& line) {
    std::fprintf(stderr, "velmora-ocr: %s\n", terminal_safe(line).c_str());
}

// `subject` is terminal-safe already (a page label, or a name passed through terminal_safe).
void print_error(const std::string& subject, const std::string& reason) {
    std::fprintf(stderr, "velmora-ocr: %s: %s\n", subject.c_str(), terminal_safe(reason).c_str());
}

// One redrawn line on standard error while pages are checked: pages done of total, pages per
// second and the time left; only when standard error is a terminal. It is wiped before any
// other line is printed, so it never mixes with the report.
class Progress {
  public:
    Progress(std::size_t total, bool enabled)
        : total_(total), active_(enabled && ::isatty(2) != 0), start_(Clock::now()) {}
    ~Progress() { clear(); }
    // The total once it is known (every input opened).
    void set_total(std::size_t total) { total_ = total; }
    void show(std::size_t done) {
        if (!active_) return;
        std::fflush(stdout);
        const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
        if (total_ == 0) {
            std::fprintf(stderr, "\r\033[Kvelmora-ocr: %zu pages done", done);
        } else {
            std::fprintf(stderr, "\r\033[Kvelmora-ocr: %zu of %zu pages done", done, total_);
        }
        if (total_ > 0 && done > 0 && seconds > 0) {
            const double rate = static_cast<double>(done) / seconds;
            std::fprintf(stderr, ", %.1f pages/s, %.0f s left", rate,
                         static_cast<double>(total_ - done) / rate);
        }
        std::fflush(stderr);
        shown_ = true;
    }
    void clear() {
        if (!shown_) return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        shown_ = false;
    }

  private:
    using Clock = std::chrono::steady_clock;
    std::size_t total_;
    bool active_;
    Clock::time_point start_;
    bool shown_ = false;
};

namespace {

// The report pictures of a row renamed to the row's place in the run (pages/NNNNNN...): the
// workers write them under a provisional name, as rows are numbered only when handed on.
void number_pictures(const std::string& dir, std::size_t index,
                     const std::function<bool(const std::string&)>& is_input, ReportRow& row,
                     std::string& error) {
    char stem[32];
    std::snprintf(stem, sizeof stem, "pages/%06zu", index + 1);
    for (std::string* name : {&row.thumbnail, &row.annotated}) {
        if (name->empty()) continue;
        const auto dot = name->find('.', name->rfind('/') + 1);
        const std::string renamed = stem + name->substr(dot);
        const std::string target = (std::filesystem::path(dir) / renamed).string();
        std::error_code failed;
        if (is_input(target)) {
            std::filesystem::remove(std::filesystem::path(dir) / *name, failed);
            if (error.empty()) error = target + ": not written, it is one of the input files";
            name->clear();
            continue;
        }
        std::filesystem::rename(std::filesystem::path(dir) / *name,
                                std::filesystem::path(dir) / renamed, failed);
        if (failed) {
            error = renamed + ": " + failed.message();
            name->clear();
        } else {
            *name = renamed;
        }
    }
}

}  // namespace

RunOutput::RunOutput(const Options& options, std::FILE* out, bool brief,
                     std::function<bool(const std::string&)> is_input, std::size_t skipped)
    : options_(options),
      out_(out),
      brief_(brief),
      is_input_(std::move(is_input)),
      progress_(std::make_unique<Progress>(0, !brief)) {
    if (options.json)
        json_ = std::make_unique<JsonWriter>(out, modes_json(options.modes), options.settings,
                                             options.dpi, skipped, options.assess);
}

RunOutput::~RunOutput() = default;

void RunOutput::set_total(std::size_t total) { progress_->set_total(total); }

void RunOutput::clear_progress() { progress_->clear(); }

void RunOutput::page(PageResult& result) {
    FileReport& report = result.report;
    progress_->clear();
    if (!report.error.empty()) print_error(page_label(report), report.error);
    if (!options_.report_dir.empty() && report.error.empty())
        number_pictures(options_.report_dir, rows_.size(), is_input_, result.row,
                        result.report_error);
    if (!result.annotate_error.empty())
        print_error(page_label(report), "annotation " + result.annotate_error);
    if (!result.report_error.empty())
        print_error(page_label(report), "report picture " + result.report_error);
    failed_ = failed_ || !report.error.empty() || !result.annotate_error.empty() ||
              !result.report_error.empty();
    if (!options_.report_dir.empty()) {
        result.row.report = report;
        rows_.push_back(std::move(result.row));
    }
    // -q leaves out the clean pages that are ready, --summary every page.
    const bool shown =
        !options_.summary_only && (!options_.quiet || !report.records.empty() ||
                                   !report.error.empty() || !report.verdict.assessment.ready);
    if (shown && json_) {
        json_->add(report);
    } else if (shown && options_.jsonl) {
        std::fputs(page_json(report, true, options_.assess).c_str(), out_);
        std::fputc('\n', out_);
    } else if (shown) {
        print_text(out_, report, options_.assess);
    }
    std::fflush(out_);
    ++counts_.pages;
    if (!report.error.empty()) {
        ++counts_.not_checked;
    } else {
        if (!report.records.empty()) ++counts_.with_defects;
        ++(report.verdict.assessment.ready ? counts_.ready : counts_.retake);
    }
    progress_->show(counts_.pages);
}

void RunOutput::lines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        progress_->clear();
        const bool note = line.rfind("note: ", 0) == 0;
        if (!note || !brief_) print_line(note ? line.substr(6) : line);
        if (!note) failed_ = true;
    }
}

bool RunOutput::finish(std::size_t skipped, const std::vector<std::string>& skipped_files,
                       const std::string& command_line, const std::string& started) {
    counts_.skipped = skipped;
    bool ok = true;
    if (json_) {
        json_->finish(counts_);
    } else if (options_.jsonl) {
        if (brief_) std::fprintf(out_, "{\"summary\": %s}\n", summary_json(counts_).c_str());
    } else if (brief_ || counts_.pages > 1 || counts_.skipped > 0) {
        print_text_summary(out_, counts_);
    }
    if (!options_.report_dir.empty()) {
        ReportSummary summary;
        summary.files = counts_.files;
        summary.skipped = counts_.skipped;
        summary.skipped_files = skipped_files;
        summary.modes = options_.modes;
        summary.settings = options_.settings;
        summary.dpi = options_.dpi;
        summary.command_line = command_line;
        summary.started = started;
        summary.assess = options_.assess;
        try {
            write_html_report(options_.report_dir, rows_, summary);
            if (!json_ && !options_.jsonl && !options_.summary_only) {
                std::fprintf(out_, "report: %s\n",
                             (std::filesystem::path(options_.report_dir) / "index.html").c_str());
            }
        } catch (const ImageError& e) {
            print_error((std::filesystem::path(options_.report_dir) / "index.html").string(),
                        e.what());
            ok = false;
        }
    }
    return ok;
}

}  // namespace velmora::cli
