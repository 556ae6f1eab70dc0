// velmora-ocr: checks page images for quality defects and enlarges image canvases.
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "check_page.h"
#include "html_report.h"
#include "image.h"
#include "inputs.h"
#include "options.h"
#include "report.h"
#include "run_output.h"
#include "velmora_ocr_core.h"

namespace velmora::cli {
namespace {

constexpr int exit_defects = 1;  // also: pages to retake with --fail-on-retake
constexpr int exit_user_error = 2;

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

// The program that renders PDF pages in a child process: this one (see run_render_child).
std::string renderer_program() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string("/proc/self/exe");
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

// Pages of one file read by one worker at a time: the first task of a file reads its first
// pages and learns the page count; the rest follow as tasks that other workers may take, each
// opening the file once and reading its pages in order. Opening a file at a later page costs
// time in proportion to the file (a PDF's cross-reference table, a TIFF's chain of
// directories), so a file is cut into no more tasks than there are workers: its pages cost
// about the same whatever their number.
constexpr std::int32_t min_pages_per_task = 64;

std::int32_t pages_per_task(std::int32_t pages, unsigned jobs) {
    const std::int32_t share =
        (pages + static_cast<std::int32_t>(jobs) - 1) / static_cast<std::int32_t>(jobs);
    return std::max(min_pages_per_task, share);
}

// What the run knows of one input file.
struct InputFile {
    std::string path;
    std::string stem;                          // its annotated copies' name stem, unique in the run
    std::string unreadable;                    // why the walk could not read it ("": it could)
    std::int32_t pages = -1;                   // -1 until its first task has opened it
    std::map<std::int32_t, PageResult> ready;  // results waiting for their turn, by page (0: file)
    std::int32_t emitted = 0;                  // pages handed on
};

// A part of a file to read: pages [first, first + count), or its first task (count 0).
struct Task {
    std::size_t file = 0;
    std::int32_t first = 0;
    std::int32_t count = 0;
};

bool make_folder(const std::string& dir, const char* what) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error || !std::filesystem::is_directory(dir)) {
        print_error(terminal_safe(dir), std::string("cannot create the ") + what +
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

// The folders and the file the run writes to, made before any page is read: false (with the
// error printed) when one cannot be made or would be one of the inputs.
bool open_outputs(const Options& options, const InputList& list, Output& output) {
    if (!options.annotate_dir.empty() && !make_folder(options.annotate_dir, "annotation folder")) {
        return false;
    }
    if (!options.report_dir.empty()) {
        const std::string index =
            (std::filesystem::path(options.report_dir) / "index.html").string();
        if (!make_folder((std::filesystem::path(options.report_dir) / "pages").string(),
                         "report folder")) {
            return false;
        }
        FileId id;
        const bool named = file_id(index, id) &&
                           std::any_of(list.files.begin(), list.files.end(), [&](const auto& f) {
                               FileId other;
                               return file_id(f, other) && other == id;
                           });
        if (named) {
            print_error(terminal_safe(index), "not written, it is one of the input files");
            return false;
        }
    }
    if (!options.output.empty()) {
        FileId id;
        const bool named_input =
            file_id(options.output, id) &&
            std::any_of(list.files.begin(), list.files.end(), [&](const auto& f) {
                FileId other;
                return file_id(f, other) && other == id;
            });
        if (named_input) {
            print_error(terminal_safe(options.output), "not written, it is one of the input files");
            return false;
        }
        output.owned.reset(std::fopen(options.output.c_str(), "wb"));
        if (!output.owned) {
            print_error(terminal_safe(options.output),
                        std::string("cannot create: ") + std::strerror(errno));
            return false;
        }
        output.file = output.owned.get();
    }
    return true;
}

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
    // -q and --summary leave out the notes (links not followed, special files skipped).
    const bool brief = options.quiet || options.summary_only;
    const InputList list = collect_inputs(named);
    bool failed = !list.errors.empty();
    for (const std::string& line : list.errors) print_line(line);
    if (!brief) {
        for (const std::string& line : list.notes) print_line(line);
    }
    std::unique_ptr<PathList> path_list;
    if (!options.files_from.empty()) {
        try {
            path_list = std::make_unique<PathList>(options.files_from);
        } catch (const std::runtime_error& e) {
            print_line(e.what());
            return exit_user_error;
        }
    }
    if (list.files.empty() && !path_list) {
        std::fprintf(stderr, "velmora-ocr: no image files to check (%zu skipped, not images)\n",
                     list.skipped);
        return exit_user_error;
    }
    Output output;
    if (!open_outputs(options, list, output)) return exit_user_error;
    std::FILE* const out = output.file;
    const unsigned jobs = options.jobs > 0 ? static_cast<unsigned>(options.jobs)
                                           : std::max(1u, std::thread::hardware_concurrency());
    ReadLimits limits;
    limits.dpi = options.dpi;
    limits.max_pixels = options.max_pixels;
    limits.max_memory = options.max_memory;
    limits.timeout = options.timeout;
    limits.renderer = renderer_program();

    // Shared between the workers and the calling thread, which hands results on in input order.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<InputFile> files;  // from `first_file` on: files not yet wholly handed on
    std::size_t first_file = 0;
    std::size_t next_named = 0;
    bool list_done = !path_list;
    std::vector<std::string> list_errors;  // lines for standard error, from the path list
    std::deque<Task> tasks;
    std::set<FileId> inputs;  // every input seen so far, so that no output lands on one
    std::set<std::string> stems;
    std::deque<std::string> expanded;  // list lines (folders walked) waiting to become files
    std::size_t skipped = list.skipped;
    std::vector<std::string> skipped_files = list.skipped_files;
    std::map<std::string, std::string> unreadable = list.unreadable;
    std::size_t provisional = 0;  // names of report pictures before they are numbered
    std::size_t files_added = 0;
    std::size_t files_opened = 0;
    std::size_t pages_known = 0;  // results of the files opened so far
    bool stop = false;
    const std::size_t window = std::max<std::size_t>(8, 4 * jobs);
    MemoryBudget budget(options.max_memory);
    for (const std::string& path : list.files) {
        FileId id;
        if (file_id(path, id)) inputs.insert(id);
    }
    const std::function<bool(const std::string&)> names_input = [&](const std::string& path) {
        FileId id;
        if (!file_id(path, id)) return false;
        const std::lock_guard<std::mutex> lock(mutex);
        return inputs.count(id) != 0;
    };

    // Under the lock: the next input file (named, or from the list), or false when none is
    // waiting (the list's reader may add more).
    const auto next_input = [&](std::string& path) {
        if (next_named < list.files.size()) {
            path = list.files[next_named++];
            return true;
        }
        if (expanded.empty()) return false;
        path = std::move(expanded.front());
        expanded.pop_front();
        return true;
    };
    // The path list is read on a thread of its own, a line at a time and never under the lock
    // (a slow writer into a pipe then delays no result), a window of files ahead of the workers.
    const auto read_list = [&] {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop || expanded.size() < window; });
                if (stop) return;
            }
            std::string line;
            std::string error;
            const bool more_lines = path_list->next(line, error);
            InputList more;
            if (!line.empty()) more = collect_inputs({line});
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (!error.empty()) list_errors.push_back(error);
                for (const std::string& e : more.errors) list_errors.push_back(e);
                for (const std::string& n : more.notes) list_errors.push_back("note: " + n);
                skipped += more.skipped;
                skipped_files.insert(skipped_files.end(), more.skipped_files.begin(),
                                     more.skipped_files.end());
                expanded.insert(expanded.end(), more.files.begin(), more.files.end());
                unreadable.insert(more.unreadable.begin(), more.unreadable.end());
                if (!more_lines) list_done = true;
            }
            changed.notify_all();
            if (!more_lines) return;
        }
    };
    // Under the lock: a new file's first task, while the window has room.
    const auto add_file = [&]() {
        if (files.size() >= window) return false;
        std::string path;
        if (!next_input(path)) return false;
        InputFile file;
        file.path = path;
        if (const auto found = unreadable.find(path); found != unreadable.end()) {
            file.unreadable = found->second;
            unreadable.erase(found);
        }
        FileId id;
        if (file_id(path, id)) inputs.insert(id);
        if (!options.annotate_dir.empty()) {
            const std::string base = path == piped_path
                                         ? std::string("stdin")
                                         : safe_name(std::filesystem::path(path).stem().string());
            file.stem = base;
            for (int n = 2; !stems.insert(file.stem).second; ++n)
                file.stem = base + "-" + std::to_string(n);
        }
        files.push_back(std::move(file));
        ++files_added;
        tasks.push_back(Task{first_file + files.size() - 1, 0, 0});
        return true;
    };

    const auto store = [&](std::size_t file, std::int32_t page, PageResult&& result) {
        const std::lock_guard<std::mutex> lock(mutex);
        files[file - first_file].ready.emplace(page, std::move(result));
        changed.notify_all();
    };

    // One task: the file opened, its pages read in order and checked.
    const auto work = [&](const Task& task) {
        std::string path;
        std::string stem;
        std::string unreadable_reason;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            path = files[task.file - first_file].path;
            stem = files[task.file - first_file].stem;
            unreadable_reason = files[task.file - first_file].unreadable;
        }
        const std::string label = label_of(path);
        std::unique_ptr<PageSource> source;
        std::int32_t first = task.first;
        std::int32_t last = task.first + task.count;
        std::string reason;
        try {
            // A folder or file the walk could not read is a file not checked, with its reason.
            if (!unreadable_reason.empty()) throw ImageError(unreadable_reason);
            source = open_pages(path, limits);
        } catch (const ImageError& e) {
            reason = e.what();
        } catch (const std::bad_alloc&) {
            reason = "out of memory";
        }
        if (!source) {
            PageResult result;
            result.report.path = label;
            result.report.error = reason;
            if (task.count == 0) {
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    files[task.file - first_file].pages = 0;
                    ++files_opened;
                    ++pages_known;
                }
                store(task.file, 0, std::move(result));
                return;
            }
            // Opened before, failing now: each page of the task is this error.
            for (std::int32_t p = task.first; p < last; ++p) {
                PageResult page_result = result;
                page_result.report.page = p + 1;
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    page_result.report.pages = files[task.file - first_file].pages;
                }
                store(task.file, p + 1, std::move(page_result));
            }
            return;
        }
        const std::int32_t pages = source->pages();
        if (task.count == 0) {
            const std::int32_t step = pages_per_task(pages, jobs);
            last = std::min(pages, step);
            const std::lock_guard<std::mutex> lock(mutex);
            InputFile& file = files[task.file - first_file];
            file.pages = pages;
            ++files_opened;
            pages_known += static_cast<std::size_t>(pages);
            // The file's later pages go ahead of new files, so that few results wait.
            std::vector<Task> later;
            for (std::int32_t p = last; p < pages; p += step)
                later.push_back(Task{task.file, p, std::min(step, pages - p)});
            tasks.insert(tasks.begin(), later.begin(), later.end());
            changed.notify_all();
        }
        bool jpeg = false;
        try {
            jpeg = sniff_file(path) == FileKind::jpeg;
        } catch (const ImageError&) {
            // gone meanwhile: the copies are PNG
        }
        const PagesOfFile job{label, stem, pages, jpeg};
        const auto next_picture = [&] {
            const std::lock_guard<std::mutex> lock(mutex);
            return provisional++;
        };
        for (std::int32_t p = first; p < last; ++p) {
            store(task.file, p + 1,
                  check_page(options, names_input, *source, job, p, budget, next_picture));
        }
    };

    // A worker ends when no task is left, no input is left to add and no task is running (a
    // file's first task adds the file's later pages).
    std::size_t running = 0;
    const auto worker = [&] {
        for (;;) {
            Task task;
            {
                std::unique_lock<std::mutex> lock(mutex);
                bool all_in = false;
                changed.wait(lock, [&] {
                    if (stop || !tasks.empty() || add_file()) return true;
                    all_in = list_done && next_named >= list.files.size() && expanded.empty();
                    return all_in && running == 0;
                });
                if (stop || tasks.empty()) return;
                task = tasks.front();
                tasks.pop_front();
                ++running;
            }
            work(task);
            {
                const std::lock_guard<std::mutex> lock(mutex);
                --running;
            }
            changed.notify_all();
        }
    };

    RunOutput output_run(options, out, brief, names_input, list.skipped);
    std::vector<std::thread> threads;
    {
        struct Joiner {
            std::vector<std::thread>& threads;
            std::mutex& mutex;
            std::condition_variable& changed;
            bool& stop;
            ~Joiner() {
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    stop = true;
                }
                changed.notify_all();
                for (std::thread& t : threads) t.join();
            }
        } joiner{threads, mutex, changed, stop};
        if (path_list) threads.emplace_back(read_list);
        for (unsigned t = 0; t < jobs; ++t) threads.emplace_back(worker);
        for (;;) {
            std::vector<std::string> lines;
            std::optional<PageResult> result;
            bool finished = false;
            std::size_t total = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] {
                    if (!list_errors.empty()) return true;
                    if (files.empty()) {
                        return list_done && next_named >= list.files.size() && expanded.empty();
                    }
                    const InputFile& head = files.front();
                    return head.ready.count(head.pages == 0 ? 0 : head.emitted + 1) != 0;
                });
                lines.swap(list_errors);
                if (list_done && next_named >= list.files.size() && expanded.empty() &&
                    files_opened == files_added) {
                    total = pages_known;
                }
                if (files.empty()) {
                    finished = lines.empty();
                } else {
                    InputFile& head = files.front();
                    const std::int32_t key = head.pages == 0 ? 0 : head.emitted + 1;
                    const auto found = head.ready.find(key);
                    if (found != head.ready.end()) {
                        result = std::move(found->second);
                        head.ready.erase(found);
                        ++head.emitted;
                        if (head.pages == 0 || head.emitted >= head.pages) {
                            files.pop_front();
                            ++first_file;
                            output_run.file_done();
                        }
                    }
                }
            }
            changed.notify_all();
            output_run.lines(lines);
            if (total > 0) output_run.set_total(total);
            if (result) output_run.page(*result);
            if (finished) break;
        }
    }
    output_run.clear_progress();
    if (output_run.counts().files == 0) {
        std::fprintf(stderr, "velmora-ocr: no image files to check (%zu skipped, not images)\n",
                     skipped);
        return exit_user_error;
    }
    if (!output_run.finish(skipped, skipped_files, command_line, started)) failed = true;
    failed = failed || output_run.failed();
    if (output.owned) {
        std::FILE* file = output.owned.release();
        if (std::ferror(file) || std::fclose(file) != 0) {
            print_error(options.output, "write failed");
            failed = true;
        }
    }
    if (failed) return exit_user_error;
    const RunCounts& counts = output_run.counts();
    if (options.fail_on_defect && counts.with_defects > 0) return exit_defects;
    return options.fail_on_retake && counts.retake > 0 ? exit_defects : 0;
}

int run_extend(const Options& options) {
    const std::string& in = options.files[0];
    const std::string& out = options.files[1];
    try {
        format_for_path(out);
    } catch (const ImageError& e) {
        print_error(terminal_safe(out), e.what());
        return exit_user_error;
    }
    FileId in_id;
    if (out == in || (file_id(in, in_id) && is_input({in_id}, out))) {
        print_error(terminal_safe(out), "not written, it is the input file");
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
        print_error(terminal_safe(in), e.what());
        return exit_user_error;
    }
    if (options.new_cols < image.cols || options.new_rows < image.rows) {
        print_error(terminal_safe(in),
                    "the new size " + std::to_string(options.new_cols) + " x " +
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
            print_error(terminal_safe(in), std::string("cannot extend: ") + status_message(status));
            return exit_user_error;
        }
        // The block holds max(3, channels) bytes per pixel; the first rows x cols x channels
        // bytes are the pixels.
        const std::unique_ptr<unsigned char, BlockReleaser> block(raw);
        std::copy(raw, raw + grown.pixels.size(), grown.pixels.begin());
        image = Image();  // the input is no longer needed: free it before encoding
        write_image(out, grown);
    } catch (const ImageError& e) {
        print_error(terminal_safe(out), e.what());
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
    // A child process rendering PDF pages for the tool (render_child.cpp).
    if (const int child = run_render_child(argc, argv); child >= 0) return child;
    // Page buffers are tens of megabytes, one or two per page: kept in the heap once freed
    // instead of being returned to the system and faulted in again for the next page.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_ARENA_MAX, 1);
    Options options;
    try {
        options = parse_options(argc, argv);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "velmora-ocr: %s (%s)\n", e.what(), e.see().c_str());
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
