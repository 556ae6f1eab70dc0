// velmora-ocr: checks page images for quality defects and enlarges image canvases.
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "annotate.h"
#include "html_report.h"
#include "image.h"
#include "inputs.h"
#include "options.h"
#include "report.h"
#include "run_in_order.h"
#include "velmora_ocr_core.h"

namespace velmora::cli {
namespace {

constexpr int exit_defects = 1;  // also: pages to retake with --fail-on-retake
constexpr int exit_user_error = 2;

struct BlockReleaser {
    void operator()(void* block) const { release_block(block); }
};

// One redrawn line on standard error while pages are checked: pages done of total, pages per
// second and the time left; only when standard error is a terminal. It is wiped before any
// other line is printed, so it never mixes with the report.
class Progress {
  public:
    explicit Progress(std::size_t total)
        : total_(total), active_(total > 1 && ::isatty(2)), start_(Clock::now()) {}
    ~Progress() { clear(); }
    void show(std::size_t done) {
        if (!active_) return;
        std::fflush(stdout);
        const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
        std::fprintf(stderr, "\r\033[Kvelmora-ocr: %zu of %zu pages done", done, total_);
        if (done > 0 && seconds > 0) {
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

// An image read from standard input, kept in a temporary file (the readers open files by name)
// and removed when the run ends, whatever way it ends.
class StdinImage {
  public:
    // throws: ImageError when standard input is a terminal or cannot be read or stored.
    StdinImage() {
        if (::isatty(0)) throw ImageError("standard input is a terminal, not an image");
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/velmora-ocr-XXXXXX";
        const int fd = ::mkstemp(&pattern[0]);
        if (fd < 0)
            throw ImageError(std::string("cannot store standard input: ") + std::strerror(errno));
        path_ = pattern;
        char buffer[1 << 16];
        for (;;) {
            const ssize_t got = ::read(0, buffer, sizeof buffer);
            if (got == 0) break;
            if (got < 0 && errno == EINTR) continue;
            const bool failed =
                got < 0 || ::write(fd, buffer, static_cast<std::size_t>(got)) != got;
            if (failed) {
                const std::string reason = std::strerror(errno);
                ::close(fd);
                throw ImageError("cannot store standard input: " + reason);
            }
        }
        if (::close(fd) != 0)
            throw ImageError(std::string("cannot store standard input: ") + std::strerror(errno));
    }
    ~StdinImage() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    StdinImage(const StdinImage&) = delete;
    StdinImage& operator=(const StdinImage&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// The detectors of every mode asked for: one library pass per mode, in order; their records
// one after the other and each score from the pass that measured it.
std::int32_t analyze_modes(const Options& options, const Image& image,
                           std::vector<DefectRecord>& records, VelmoraScores& scores) {
    for (std::size_t i = 0; i < options.modes.size(); ++i) {
        DefectRecord* raw = nullptr;
        std::int32_t count = 0;
        VelmoraScores pass{};
        pass.size = sizeof pass;
        const std::int32_t status =
            try_analyze(options.modes[i], image.pixels.data(), image.rows, image.cols,
                        image.channels, &options.settings, &raw, &count, &pass);
        if (status != VELMORA_STATUS_OK) return status;
        const std::unique_ptr<DefectRecord, BlockReleaser> block(raw);
        records.insert(records.end(), raw, raw + count);
        if (i == 0) {
            scores = pass;
            continue;
        }
        if (!std::isnan(pass.blur_variance)) scores.blur_variance = pass.blur_variance;
        if (pass.impulse_count >= 0) scores.impulse_count = pass.impulse_count;
        if (pass.dark_blocks >= 0) scores.dark_blocks = pass.dark_blocks;
        if (pass.bright_blocks >= 0) scores.bright_blocks = pass.bright_blocks;
    }
    return VELMORA_STATUS_OK;
}

void print_error(const std::string& subject, const std::string& reason) {
    std::fprintf(stderr, "velmora-ocr: %s: %s\n", subject.c_str(), reason.c_str());
}

// Device and inode of every input that exists, so that no output lands on one of them.
using FileId = std::pair<dev_t, ino_t>;

bool file_id(const std::string& path, FileId& id) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    id = {info.st_dev, info.st_ino};
    return true;
}

bool is_input(const std::set<FileId>& inputs, const std::string& path) {
    FileId id;
    return file_id(path, id) && inputs.count(id) != 0;
}

// A file name part that is valid UTF-8 (other bytes become '_'), so that the outputs' names can
// be written into JSON and HTML as they are.
std::string safe_name(const std::string& name) {
    if (valid_utf8(name)) return name;
    std::string out;
    for (const char ch : name) out += static_cast<unsigned char>(ch) < 0x80 ? ch : '_';
    return out;
}

// DIR/<stem>[.pN].annotated.<ext>, with -2, -3, ... when two inputs share a name.
std::string annotated_path(const std::string& dir, const std::string& input, std::int32_t page,
                           std::int32_t pages, const char* extension, std::set<std::string>& used) {
    std::string stem = safe_name(std::filesystem::path(input).stem().string());
    if (pages > 1) stem += ".p" + std::to_string(page);
    for (int n = 1;; ++n) {
        const std::string name =
            stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".annotated." + extension;
        const std::string path = (std::filesystem::path(dir) / name).string();
        if (used.insert(path).second) return path;
    }
}

// What is known of an input after its header is read.
struct Opened {
    std::int32_t pages = 0;
    FileKind kind = FileKind::none;
    std::string error;
};

Opened open_input(const std::string& path, std::int32_t dpi) {
    Opened opened;
    try {
        opened.kind = sniff_file(path);
        opened.pages = count_pages(path, dpi);
    } catch (const ImageError& e) {
        opened.error = e.what();
    } catch (const std::bad_alloc&) {
        opened.error = "out of memory";
    }
    return opened;
}

// One result to produce: a page of an input, or an input that failed as a whole.
struct Task {
    std::size_t input = 0;
    std::int32_t page = 0;  // from 1; 0 for a failed input
    std::int32_t pages = 0;
    std::string error;      // the input's failure
    std::string annotated;  // where its annotated copy goes (empty: none)
    bool jpeg = false;      // the input is a JPEG (its copy is one too)
    std::size_t index = 0;  // its place in the run, from 0
};

struct PageResult {
    FileReport report;
    std::string annotate_error;
    ReportRow row;             // with --report: the page's pictures
    std::string report_error;  // with --report: why a picture could not be written
};

// The encoders' settings for annotated copies: written in about the time the input takes to
// decode (JPEG at quality 90 for a JPEG; PNG at zlib's level 1 for the rest).
constexpr WriteOptions annotated_writing{1, 90};

// Reads, checks and (when asked) annotates one page; the reason of any failure goes into
// report.error. The annotation failure leaves the report itself valid.
PageResult check_page(const Options& options, const std::set<FileId>& inputs, const Task& task,
                      const std::string& path, const std::string& label) {
    PageResult result;
    FileReport& report = result.report;
    report.path = label;
    report.page = task.page;
    report.pages = task.pages;
    if (!task.error.empty()) {
        report.error = task.error;
        return result;
    }
    try {
        Image image;
        try {
            image = read_page(path, task.page - 1, options.dpi, &report.origin);
        } catch (const ImageError& e) {
            report.error = e.what();
            return result;
        }
        report.rows = image.rows;
        report.cols = image.cols;
        report.channels = image.channels;
        const std::int32_t status = analyze_modes(options, image, report.records, report.scores);
        if (status != VELMORA_STATUS_OK) {
            report.error = std::string("cannot check: ") + status_message(status);
            report.records.clear();
            return result;
        }
        const std::int32_t assessed = assess_page(image.pixels.data(), image.rows, image.cols,
                                                  image.channels, options.assess, report.verdict);
        if (assessed != VELMORA_STATUS_OK) {
            report.error = std::string("cannot assess: ") + status_message(assessed);
            report.records.clear();
            return result;
        }
        Image marked;
        if (!task.annotated.empty()) {
            marked = annotate(image, outlined(report));
            if (is_input(inputs, task.annotated)) {
                result.annotate_error =
                    task.annotated + ": not written, it is one of the input files";
            } else {
                try {
                    write_image(task.annotated, marked, annotated_writing);
                    report.annotated = task.annotated;
                } catch (const ImageError& e) {
                    result.annotate_error = task.annotated + ": " + e.what();
                }
            }
        }
        if (!options.report_dir.empty()) {
            result.row = write_report_pictures(
                options.report_dir, task.index, image, marked.pixels.empty() ? nullptr : &marked,
                report, task.jpeg,
                [&inputs](const std::string& path) { return is_input(inputs, path); },
                result.report_error);
        }
    } catch (const std::bad_alloc&) {
        report.error = "out of memory";
    }
    return result;
}

bool make_folder(const std::string& dir, const char* what) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error || !std::filesystem::is_directory(dir)) {
        print_error(dir, std::string("cannot create the ") + what +
                             (error ? ": " + error.message() : std::string()));
        return false;
    }
    return true;
}

// The local time as "YYYY-MM-DD HH:MM:SS +HHMM".
std::string local_time_now() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &parts);
    return text;
}

// Where the report goes: standard output, or the -o file.
struct Output {
    std::FILE* file = stdout;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> owned{nullptr, &std::fclose};
};

int run_check(const Options& options, const std::string& command_line) {
    const std::string started = local_time_now();
    std::vector<std::string> named = options.files;
    std::unique_ptr<StdinImage> piped;
    std::string piped_path;
    if (std::find(named.begin(), named.end(), "-") != named.end()) {
        try {
            piped = std::make_unique<StdinImage>();
        } catch (const ImageError& e) {
            print_error("-", e.what());
            return exit_user_error;
        }
        piped_path = piped->path();
        std::replace(named.begin(), named.end(), std::string("-"), piped_path);
    }
    // The name a file is reported by: "-" for standard input, else its path.
    const auto label_of = [&piped_path](const std::string& path) {
        return !piped_path.empty() && path == piped_path ? std::string("-") : path;
    };
    if (!options.files_from.empty()) {
        try {
            const std::vector<std::string> listed = read_path_list(options.files_from);
            named.insert(named.end(), listed.begin(), listed.end());
        } catch (const std::runtime_error& e) {
            std::fprintf(stderr, "velmora-ocr: %s\n", e.what());
            return exit_user_error;
        }
    }
    const InputList list = collect_inputs(named);
    bool failed = !list.errors.empty();
    for (const std::string& line : list.errors)
        std::fprintf(stderr, "velmora-ocr: %s\n", line.c_str());
    if (!options.quiet && !options.summary_only) {
        for (const std::string& line : list.notes)
            std::fprintf(stderr, "velmora-ocr: %s\n", line.c_str());
    }
    const std::vector<std::string>& files = list.files;
    if (files.empty()) {
        std::fprintf(stderr, "velmora-ocr: no image files to check (%zu skipped, not images)\n",
                     list.skipped);
        return exit_user_error;
    }

    std::set<FileId> inputs;
    for (const std::string& path : files) {
        FileId id;
        if (file_id(path, id)) inputs.insert(id);
    }
    if (!options.annotate_dir.empty() && !make_folder(options.annotate_dir, "annotation folder")) {
        return exit_user_error;
    }
    Output output;
    if (!options.output.empty()) {
        if (is_input(inputs, options.output)) {
            print_error(options.output, "not written, it is one of the input files");
            return exit_user_error;
        }
        output.owned.reset(std::fopen(options.output.c_str(), "wb"));
        if (!output.owned) {
            print_error(options.output, std::string("cannot create: ") + std::strerror(errno));
            return exit_user_error;
        }
        output.file = output.owned.get();
    }
    std::FILE* const out = output.file;
    const unsigned jobs = options.jobs > 0 ? static_cast<unsigned>(options.jobs)
                                           : std::max(1u, std::thread::hardware_concurrency());

    // The headers first, so that every page is known (and counted) before any is checked.
    std::vector<Opened> opened(files.size());
    run_in_order<Opened>(
        files.size(), jobs, [&](std::size_t i) { return open_input(files[i], options.dpi); },
        [&](std::size_t i, Opened& o) { opened[i] = std::move(o); });
    std::vector<Task> tasks;
    std::set<std::string> used;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!opened[i].error.empty()) {
            Task task;
            task.input = i;
            task.error = opened[i].error;
            tasks.push_back(task);
            continue;
        }
        for (std::int32_t p = 1; p <= opened[i].pages; ++p) {
            Task task;
            task.input = i;
            task.page = p;
            task.pages = opened[i].pages;
            task.jpeg = opened[i].kind == FileKind::jpeg;
            if (!options.annotate_dir.empty()) {
                task.annotated = annotated_path(options.annotate_dir,
                                                files[i] == piped_path ? "stdin" : files[i], p,
                                                task.pages, task.jpeg ? "jpg" : "png", used);
            }
            tasks.push_back(std::move(task));
        }
    }

    for (std::size_t i = 0; i < tasks.size(); ++i) tasks[i].index = i;
    if (!options.report_dir.empty()) {
        const std::string index =
            (std::filesystem::path(options.report_dir) / "index.html").string();
        if (!make_folder((std::filesystem::path(options.report_dir) / "pages").string(),
                         "report folder")) {
            return exit_user_error;
        }
        if (is_input(inputs, index)) {
            print_error(index, "not written, it is one of the input files");
            return exit_user_error;
        }
    }
    std::vector<ReportRow> report_rows;
    Progress progress(options.quiet || options.summary_only ? 0 : tasks.size());
    RunCounts counts;
    counts.files = files.size();
    counts.skipped = list.skipped;
    std::unique_ptr<JsonWriter> json;
    if (options.json)
        json = std::make_unique<JsonWriter>(out, modes_json(options.modes), options.settings,
                                            options.dpi, list.skipped, options.assess);
    progress.show(0);
    run_in_order<PageResult>(
        tasks.size(), jobs,
        [&](std::size_t i) {
            const std::string& path = files[tasks[i].input];
            return check_page(options, inputs, tasks[i], path, label_of(path));
        },
        [&](std::size_t i, PageResult& result) {
            const FileReport& report = result.report;
            progress.clear();
            if (!report.error.empty()) print_error(page_label(report), report.error);
            if (!result.annotate_error.empty()) {
                print_error(page_label(report), "annotation " + result.annotate_error);
            }
            if (!result.report_error.empty()) {
                print_error(page_label(report), "report picture " + result.report_error);
            }
            failed = failed || !report.error.empty() || !result.annotate_error.empty() ||
                     !result.report_error.empty();
            if (!options.report_dir.empty()) {
                result.row.report = report;
                report_rows.push_back(std::move(result.row));
            }
            // -q leaves out the clean pages that are ready, --summary every page.
            const bool shown = !options.summary_only &&
                               (!options.quiet || !report.records.empty() || !report.error.empty() ||
                                !report.verdict.assessment.ready);
            if (shown && json) {
                json->add(report);
            } else if (shown && options.jsonl) {
                std::fputs(page_json(report, true, options.assess).c_str(), out);
                std::fputc('\n', out);
            } else if (shown) {
                print_text(out, report, options.assess);
            }
            std::fflush(out);
            ++counts.pages;
            if (!report.error.empty()) {
                ++counts.not_checked;
            } else {
                if (!report.records.empty()) ++counts.with_defects;
                ++(report.verdict.assessment.ready ? counts.ready : counts.retake);
            }
            progress.show(i + 1);
        });
    progress.clear();
    const bool brief = options.quiet || options.summary_only;
    if (json) {
        json->finish(counts);
    } else if (options.jsonl) {
        if (brief) std::fprintf(out, "{\"summary\": %s}\n", summary_json(counts).c_str());
    } else if (brief || counts.pages > 1 || counts.skipped > 0) {
        print_text_summary(out, counts);
    }
    if (!options.report_dir.empty()) {
        ReportSummary summary;
        summary.files = counts.files;
        summary.skipped = counts.skipped;
        summary.skipped_files = list.skipped_files;
        summary.modes = options.modes;
        summary.settings = options.settings;
        summary.dpi = options.dpi;
        summary.command_line = command_line;
        summary.started = started;
        summary.assess = options.assess;
        try {
            write_html_report(options.report_dir, report_rows, summary);
            if (!json && !options.jsonl && !options.summary_only) {
                std::fprintf(out, "report: %s\n",
                             (std::filesystem::path(options.report_dir) / "index.html").c_str());
            }
        } catch (const ImageError& e) {
            print_error((std::filesystem::path(options.report_dir) / "index.html").string(),
                        e.what());
            failed = true;
        }
    }
    if (output.owned) {
        std::FILE* file = output.owned.release();
        if (std::ferror(file) || std::fclose(file) != 0) {
            print_error(options.output, "write failed");
            failed = true;
        }
    }
    if (failed) return exit_user_error;
    if (options.fail_on_defect && counts.with_defects > 0) return exit_defects;
    return options.fail_on_retake && counts.retake > 0 ? exit_defects : 0;
}

int run_extend(const Options& options) {
    const std::string& in = options.files[0];
    const std::string& out = options.files[1];
    try {
        format_for_path(out);
    } catch (const ImageError& e) {
        print_error(out, e.what());
        return exit_user_error;
    }
    FileId in_id;
    if (out == in || (file_id(in, in_id) && is_input({in_id}, out))) {
        print_error(out, "not written, it is the input file");
        return exit_user_error;
    }
    Image image;
    try {
        if (in == "-") {
            const StdinImage piped;
            image = read_image(piped.path());
        } else {
            image = read_image(in);
        }
    } catch (const ImageError& e) {
        print_error(in, e.what());
        return exit_user_error;
    }
    if (options.new_cols < image.cols || options.new_rows < image.rows) {
        print_error(in, "the new size " + std::to_string(options.new_cols) + " x " +
                            std::to_string(options.new_rows) + " is smaller than the image (" +
                            std::to_string(image.cols) + " x " + std::to_string(image.rows) + ")");
        return exit_user_error;
    }
    try {
        Image grown = make_image(options.new_rows, options.new_cols, image.channels);
        unsigned char* raw = nullptr;
        const std::int32_t status =
            try_extend(image.pixels.data(), image.cols, image.rows, options.new_cols,
                       options.new_rows, image.channels, options.white ? 1 : 0, &raw);
        if (status != VELMORA_STATUS_OK) {
            print_error(in, std::string("cannot extend: ") + status_message(status));
            return exit_user_error;
        }
        // The block holds max(3, channels) bytes per pixel; the first rows x cols x channels
        // bytes are the pixels.
        const std::unique_ptr<unsigned char, BlockReleaser> block(raw);
        std::copy(raw, raw + grown.pixels.size(), grown.pixels.begin());
        image = Image();  // the input is no longer needed: free it before encoding
        write_image(out, grown);
    } catch (const ImageError& e) {
        print_error(out, e.what());
        return exit_user_error;
    }
    return 0;
}

// The command line as a shell would take it back: words with other characters than letters,
// digits and -_./=:,+@% in single quotes.
std::string shell_line(int argc, char** argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        const std::string word = i == 0 ? std::string("velmora-ocr") : std::string(argv[i]);
        const bool plain = !word.empty() && word.find_first_not_of(
                                                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVW"
                                                "XYZ0123456789-_./=:,+@%") == std::string::npos;
        if (i > 0) line += ' ';
        if (plain) {
            line += word;
            continue;
        }
        line += '\'';
        for (const char ch : word) line += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
        line += '\'';
    }
    return line;
}

}  // namespace
}  // namespace velmora::cli

int main(int argc, char** argv) {
    using namespace velmora::cli;
    // Page buffers are tens of megabytes, one or two per page: kept in the heap once freed
    // instead of being returned to the system and faulted in again for the next page.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_ARENA_MAX, 1);
    Options options;
    try {
        options = parse_options(argc, argv);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "velmora-ocr: %s (see 'velmora-ocr --help')\n", e.what());
        return exit_user_error;
    }
    int status = exit_user_error;
    try {
        switch (options.command) {
            case Command::help:
                std::fputs(help_text(options.help_of).c_str(), stdout);
                status = 0;
                break;
            case Command::version:
                std::printf("velmora-ocr %s\n", VELMORA_TOOL_VERSION);
                status = 0;
                break;
            case Command::check:
                status = run_check(options, shell_line(argc, argv));
                break;
            case Command::extend:
                status = run_extend(options);
                break;
        }
    } catch (const std::bad_alloc&) {
        std::fputs("velmora-ocr: out of memory\n", stderr);
        status = exit_user_error;
    }
    // A report that did not reach its destination (a full disk) must not look like success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("velmora-ocr: standard output: write failed\n", stderr);
        status = exit_user_error;
    }
    return status;
}
