// velmora-ocr: checks page images for quality defects and enlarges image canvases.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "annotate.h"
#include "image.h"
#include "options.h"
#include "report.h"
#include "velmora_ocr_core.h"

namespace velmora::cli {
namespace {

constexpr int exit_defects = 1;
constexpr int exit_user_error = 2;

struct BlockReleaser {
    void operator()(void* block) const { release_block(block); }
};

// "files done of total" on standard error, only when that is a terminal and there are several
// files. It is wiped before any other line is printed, so it never mixes with the report.
class Progress {
  public:
    explicit Progress(std::size_t total) : total_(total), active_(total > 1 && ::isatty(2)) {}
    ~Progress() { clear(); }
    void show(std::size_t done) {
        if (!active_) return;
        std::fflush(stdout);
        std::fprintf(stderr, "\r\033[Kvelmora-ocr: %zu of %zu files done", done, total_);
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
    std::size_t total_;
    bool active_;
    bool shown_ = false;
};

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

// DIR/<name without extension>.annotated.png, with -2, -3, ... when two inputs share a name.
std::string annotated_path(const std::string& dir, const std::string& input,
                           std::set<std::string>& used) {
    const std::string stem = std::filesystem::path(input).stem().string();
    for (int n = 1;; ++n) {
        const std::string name = stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".annotated.png";
        const std::string path = (std::filesystem::path(dir) / name).string();
        if (used.insert(path).second) return path;
    }
}

// Reads, checks and (when asked) annotates one file; the reason of any failure goes into
// report.error. Returns the annotation failure, which leaves the report itself valid.
std::string check_file(const Options& options, const std::set<FileId>& inputs,
                       std::set<std::string>& used, FileReport& report) {
    Image image;
    try {
        image = read_image(report.path);
    } catch (const ImageError& e) {
        report.error = e.what();
        return "";
    }
    report.rows = image.rows;
    report.cols = image.cols;
    report.channels = image.channels;
    DefectRecord* raw = nullptr;
    std::int32_t count = 0;
    const std::int32_t status = try_detect_defects(options.mode, image.pixels.data(), image.rows,
                                                   image.cols, image.channels, &raw, &count);
    if (status != VELMORA_STATUS_OK) {
        report.error = std::string("cannot check: ") + status_message(status);
        return "";
    }
    const std::unique_ptr<DefectRecord, BlockReleaser> records(raw);
    report.records.assign(raw, raw + count);
    if (options.annotate_dir.empty()) return "";

    const std::string out = annotated_path(options.annotate_dir, report.path, used);
    if (is_input(inputs, out)) return out + ": not written, it is one of the input files";
    try {
        write_image(out, annotate(image, report.records));
    } catch (const ImageError& e) {
        return out + ": " + e.what();
    }
    report.annotated = out;
    return "";
}

int run_check(const Options& options) {
    std::set<FileId> inputs;
    for (const std::string& path : options.files) {
        FileId id;
        if (file_id(path, id)) inputs.insert(id);
    }
    if (!options.annotate_dir.empty()) {
        std::error_code error;
        std::filesystem::create_directories(options.annotate_dir, error);
        if (error || !std::filesystem::is_directory(options.annotate_dir)) {
            print_error(options.annotate_dir, "cannot create the annotation folder" +
                                                  (error ? ": " + error.message() : std::string()));
            return exit_user_error;
        }
    }
    Progress progress(options.files.size());
    RunCounts counts;
    std::unique_ptr<JsonWriter> json;
    if (options.json) json = std::make_unique<JsonWriter>(stdout, options.mode);
    std::set<std::string> used;
    bool failed = false;
    for (std::size_t i = 0; i < options.files.size(); ++i) {
        progress.show(i);
        FileReport report;
        report.path = options.files[i];
        std::string annotate_error;
        try {
            annotate_error = check_file(options, inputs, used, report);
        } catch (const std::bad_alloc&) {
            report.error = "out of memory";
        }
        progress.clear();
        if (!report.error.empty()) print_error(report.path, report.error);
        if (!annotate_error.empty()) print_error(report.path, "annotation " + annotate_error);
        failed = failed || !report.error.empty() || !annotate_error.empty();
        if (json) {
            json->add(report);
        } else {
            print_text(stdout, report);
        }
        std::fflush(stdout);
        ++counts.files;
        if (!report.error.empty()) {
            ++counts.not_checked;
        } else if (!report.records.empty()) {
            ++counts.with_defects;
        }
    }
    progress.clear();
    if (json) {
        json->finish();
    } else if (counts.files > 1) {
        print_text_summary(stdout, counts);
    }
    if (failed) return exit_user_error;
    return options.fail_on_defect && counts.with_defects > 0 ? exit_defects : 0;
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
        image = read_image(in);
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

}  // namespace
}  // namespace velmora::cli

int main(int argc, char** argv) {
    using namespace velmora::cli;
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
                std::fputs(help_text(), stdout);
                status = 0;
                break;
            case Command::version:
                std::printf("velmora-ocr %s\n", VELMORA_TOOL_VERSION);
                status = 0;
                break;
            case Command::check:
                status = run_check(options);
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
