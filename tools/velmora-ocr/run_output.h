// The output of a check run as the results are handed on in input order: each page's report
// (text, JSON or JSON Lines) and lines on standard error, the counts, the progress line, and at
// the end the summary and the HTML report.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "check_page.h"
#include "html_report.h"
#include "options.h"
#include "report.h"

namespace velmora::cli {

// One line on standard error; names in it cannot reach the terminal raw.
void print_line(const std::string& line);

// `subject` is terminal-safe already (a page label, or a name passed through terminal_safe).
void print_error(const std::string& subject, const std::string& reason);

class Progress;

class RunOutput {
  public:
    // `skipped`: the files the walk skipped so far (not images); `brief`: -q or --summary.
    RunOutput(const Options& options, std::FILE* out, bool brief,
              std::function<bool(const std::string&)> is_input, std::size_t skipped);
    ~RunOutput();
    RunOutput(const RunOutput&) = delete;
    RunOutput& operator=(const RunOutput&) = delete;

    // One page (or file not checked), in its turn.
    void page(PageResult& result);
    // Lines from the path list's reader: errors (a failure of the run), and notes ("note: ").
    void lines(const std::vector<std::string>& lines);
    // A file whose results are all handed on; the pages the run will hand on once known.
    void file_done() { ++counts_.files; }
    void set_total(std::size_t total);
    void clear_progress();
    const RunCounts& counts() const { return counts_; }
    bool failed() const { return failed_; }

    // ensures: the summary (text, JSON or JSON Lines as asked) and the HTML report written;
    //   false when the report could not be.
    bool finish(std::size_t skipped, const std::vector<std::string>& skipped_files,
                const std::string& command_line, const std::string& started);

  private:
    const Options& options_;
    std::FILE* out_;
    bool brief_;
    std::function<bool(const std::string&)> is_input_;
    std::unique_ptr<Progress> progress_;
    std::unique_ptr<JsonWriter> json_;
    std::vector<ReportRow> rows_;
    RunCounts counts_;
    bool failed_ = false;
};

}  // namespace velmora::cli
