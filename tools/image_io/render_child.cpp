// PDF pages rendered in a child process: poppler's time and memory cannot be bounded from a
// file's header (nested forms, shadings, a deep graphics state stack), so it runs under an
// address-space limit, a processor-time limit and a wall-clock timeout per page. A child that is
// killed, aborts or runs out costs that page (or file) one error line; the caller goes on.
//
// The child is the renderer program (the tool itself) run with --velmora-render-child; it reads
// the PDF on descriptor 3 and requests (a page and its dpi) on standard input, writes records on
// standard output, its standard error (poppler's own lines) going to the parent, which folds
// them into the page's error.
//
// Which pages are rendered, and at what resolution, is decided here from what each page draws
// (pdf_images.cpp): a page that is one image is decoded at that image's own pixels in this
// process (bounded by the image's size, checked before decoding), any other page is rendered
// by the child at its largest image's resolution or at the text resolution.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "image.h"
#include "pdf_render.h"

extern char** environ;

namespace velmora::cli {
namespace {

const char* const child_flag = "--velmora-render-child";
constexpr int pdf_descriptor = 3;
constexpr int exit_out_of_memory = 3;
// After this many pages in a row lost with their child, the file's other pages are not tried.
constexpr int failures_before_giving_up = 3;

// ---- the child ----

bool write_all(const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(1, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool write_int(std::int32_t value) { return write_all(&value, sizeof value); }

// Reads n bytes of a request from standard input; false at its end.
bool read_request(void* to, std::size_t n) {
    auto* p = static_cast<char*>(to);
    while (n > 0) {
        const ssize_t got = ::read(0, p, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

bool write_error(std::int32_t page, const std::string& message) {
    const auto size = static_cast<std::int32_t>(message.size());
    return write_all("E", 1) && write_int(page) && write_int(size) &&
           write_all(message.data(), message.size());
}

// The child's address space when it starts (the program and its libraries), in bytes.
std::int64_t address_space_now() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t pages = 0;
    statm >> pages;
    return pages * ::sysconf(_SC_PAGESIZE);
}

void limit(int resource, rlim_t soft) {
    struct rlimit value {};
    ::getrlimit(resource, &value);
    value.rlim_cur =
        value.rlim_max == RLIM_INFINITY || soft < value.rlim_max ? soft : value.rlim_max;
    ::setrlimit(resource, &value);
}

double cpu_seconds() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int child_main(const ReadLimits& limits) {
    ::close_range(pdf_descriptor + 1, ~0U, 0);
    limit(RLIMIT_CORE, 0);
    limit(RLIMIT_AS, static_cast<rlim_t>(address_space_now() + limits.max_memory));
    try {
        PdfDocument document(pdf_descriptor);
        const std::int32_t pages = document.pages();
        if (!write_all("N", 1) || !write_int(pages)) return 0;
        for (;;) {
            std::int32_t page = 0;
            double dpi = 0;
            if (!read_request(&page, sizeof page) || !read_request(&dpi, sizeof dpi)) return 0;
            // Each page gets its own processor time: the limit moves on from what is used.
            limit(RLIMIT_CPU, static_cast<rlim_t>(std::ceil(cpu_seconds() + limits.timeout)) + 1);
            try {
                if (page < 0 || page >= pages)
                    throw ImageError("no page " + std::to_string(page + 1));
                const Image image = document.render(page, dpi, limits);
                if (!write_all("P", 1) || !write_int(page) || !write_int(image.rows) ||
                    !write_int(image.cols) || !write_all(image.pixels.data(), image.pixels.size()))
                    return 0;  // the parent went away
            } catch (const ImageError& e) {
                if (!write_error(page, e.what())) return 0;
            }
        }
    } catch (const ImageError& e) {
        write_error(-1, e.what());
    } catch (const std::bad_alloc&) {
        return exit_out_of_memory;
    }
    return 0;
}

// ---- the parent ----

std::string gigabytes(std::int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g GB", static_cast<double>(bytes) / 1e9);
    return text;
}

// poppler's lines as one clause: control characters become spaces, the length is bounded.
std::string folded(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        const char c = byte < 0x20 || byte == 0x7F ? ' ' : ch;
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (out.size() > 300) out = out.substr(0, 297) + "...";
    return out;
}

struct TimedOut {};

// What renders a PDF's pages: the child process, or poppler in this process.
class PdfRenderer {
  public:
    virtual ~PdfRenderer() = default;
    virtual std::int32_t pages() const = 0;
    // ensures: page `page` rendered at dpi. throws: ImageError naming the reason.
    virtual Image render(std::int32_t page, double dpi) = 0;
};

class ChildPdf : public PdfRenderer {
  public:
    ChildPdf(int fd, const ReadLimits& limits) : fd_(fd), limits_(limits) {
        try {
            start();
        } catch (...) {
            stop();
            throw;
        }
    }
    ~ChildPdf() override { stop(); }
    std::int32_t pages() const override { return pages_; }

    Image render(std::int32_t page, double dpi) override {
        const std::string where = "PDF page " + std::to_string(page + 1);
        if (failures_ >= failures_before_giving_up) {
            throw ImageError(where + ": not rendered, the renderer failed on the " +
                             std::to_string(failures_) + " pages before it");
        }
        if (pid_ < 0) start();
        std::string lost;
        try {
            char type = 0;
            std::int32_t number = -1;
            const bool got =
                request(page, dpi) && read_exact(&type, 1, true) && read_int(number, true);
            if (got && number != page) {
                stop();
                throw ImageError(where + ": the renderer is out of step");
            }
            if (got) {
                if (type == 'P') {
                    Image image = read_image();
                    failures_ = 0;
                    poppler_.clear();
                    return image;
                }
                if (type == 'E') {
                    const std::string message = read_text();
                    failures_ = 0;
                    throw ImageError(with_poppler(message));
                }
            }
            lost = ended();
        } catch (const TimedOut&) {
            lost = "gave up after " + seconds() + " s";
        }
        const std::string said = with_poppler(where + ": " + lost);
        stop();
        ++failures_;
        throw ImageError(said);
    }

  private:
    // Asks the child for a page; false when it is gone. The requests go through a socket, so
    // that a child that has died costs no SIGPIPE.
    bool request(std::int32_t page, double dpi) {
        char message[sizeof page + sizeof dpi];
        std::memcpy(message, &page, sizeof page);
        std::memcpy(message + sizeof page, &dpi, sizeof dpi);
        const char* p = message;
        std::size_t left = sizeof message;
        while (left > 0) {
            const ssize_t n = ::send(requests_, p, left, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        return true;
    }

    void start() {
        poppler_.clear();
        int data[2] = {-1, -1};
        int errors[2] = {-1, -1};
        int asks[2] = {-1, -1};
        if (::pipe2(data, O_CLOEXEC) != 0 || ::pipe2(errors, O_CLOEXEC) != 0 ||
            ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, asks) != 0) {
            const int reason = errno;
            for (const int d : {data[0], data[1], errors[0], errors[1], asks[0], asks[1]})
                if (d >= 0) ::close(d);
            throw ImageError("PDF: cannot start its renderer: " +
                             std::string(std::strerror(reason)));
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, asks[1], 0);
        posix_spawn_file_actions_adddup2(&actions, data[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
        // From a copy above the low numbers: dup2 onto its own number would keep close-on-exec.
        const int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 10);
        posix_spawn_file_actions_adddup2(&actions, copy, pdf_descriptor);
        const std::vector<std::string> args = {
            limits_.renderer, child_flag, std::to_string(limits_.max_pixels),
            std::to_string(limits_.max_memory), std::to_string(limits_.timeout)};
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = -1;
        const int status =
            ::posix_spawn(&pid, limits_.renderer.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (copy >= 0) ::close(copy);
        ::close(data[1]);
        ::close(errors[1]);
        ::close(asks[1]);
        if (status != 0) {
            ::close(data[0]);
            ::close(errors[0]);
            ::close(asks[0]);
            throw ImageError("PDF: cannot start its renderer: " +
                             std::string(std::strerror(status)));
        }
        pid_ = pid;
        data_ = data[0];
        errors_ = errors[0];
        requests_ = asks[0];
        std::string lost;
        try {
            char type = 0;
            std::int32_t value = 0;
            if (read_exact(&type, 1, true) && read_int(value, true)) {
                if (type == 'N') {
                    pages_ = value;
                    if (pages_ < 1) throw ImageError("corrupt PDF (no pages)");
                    return;
                }
                if (type == 'E') throw ImageError(with_poppler(read_text()));
            }
            lost = ended();
        } catch (const TimedOut&) {
            lost = "gave up after " + seconds() + " s";
        }
        stop();
        throw ImageError(with_poppler("PDF: " + lost));
    }

    // The child killed if it still runs, and reaped; its status kept for ended().
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
            }
        }
        pid_ = -1;
        for (int* d : {&data_, &errors_, &requests_}) {
            if (*d >= 0) ::close(*d);
            *d = -1;
        }
    }

    // Why the child's output ended early.
    std::string ended() {
        drain_errors();
        if (pid_ > 0) {
            while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
        }
        const bool memory = poppler_.find("memory") != std::string::npos ||
                            poppler_.find("alloc") != std::string::npos;
        const std::string budget =
            "needs more than " + gigabytes(limits_.max_memory) + " (--max-memory)";
        if (WIFSIGNALED(status_)) {
            const int signal = WTERMSIG(status_);
            if (signal == SIGXCPU) return "gave up after " + seconds() + " s of processor time";
            if (memory || signal == SIGABRT || signal == SIGSEGV) return budget;
            return "the renderer ended by signal " + std::to_string(signal);
        }
        if (WIFEXITED(status_) && (WEXITSTATUS(status_) == exit_out_of_memory || memory))
            return budget;
        return "the renderer ended early (status " +
               std::to_string(WIFEXITED(status_) ? WEXITSTATUS(status_) : -1) + ")";
    }

    std::string seconds() const {
        char text[32];
        std::snprintf(text, sizeof text, "%g", limits_.timeout);
        return text;
    }

    std::string with_poppler(const std::string& message) {
        drain_errors();
        const std::string said = folded(poppler_);
        poppler_.clear();
        return said.empty() ? message : message + " (poppler: " + said + ")";
    }

    void drain_errors() {
        if (errors_ < 0) return;
        char buffer[4096];
        for (;;) {
            pollfd p{errors_, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP))) return;
            const ssize_t n = ::read(errors_, buffer, sizeof buffer);
            if (n <= 0) return;
            keep(buffer, static_cast<std::size_t>(n));
        }
    }

    void keep(const char* text, std::size_t n) {
        if (poppler_.size() < 2048) poppler_.append(text, std::min(n, 2048 - poppler_.size()));
    }

    // Reads n bytes from the child, its errors kept meanwhile; false at the end of its output.
    // The wall clock runs from the call when `timed` (a page's record), else it is generous.
    bool read_exact(void* to, std::size_t n, bool timed) {
        using Clock = std::chrono::steady_clock;
        const auto deadline =
            Clock::now() + std::chrono::milliseconds(static_cast<std::int64_t>(
                               (timed ? limits_.timeout : std::max(60.0, limits_.timeout)) * 1000));
        auto* p = static_cast<char*>(to);
        while (n > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            if (left <= 0) throw TimedOut{};
            pollfd fds[2] = {{data_, POLLIN, 0}, {errors_, POLLIN, 0}};
            const int ready = ::poll(fds, errors_ >= 0 ? 2 : 1,
                                     static_cast<int>(std::min<std::int64_t>(left, 1 << 30)));
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return false;
            if (errors_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
                char buffer[4096];
                const ssize_t got = ::read(errors_, buffer, sizeof buffer);
                if (got > 0) {
                    keep(buffer, static_cast<std::size_t>(got));
                } else {
                    ::close(errors_);
                    errors_ = -1;
                }
            }
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = ::read(data_, p, n);
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) return false;
                p += got;
                n -= static_cast<std::size_t>(got);
            }
        }
        return true;
    }

    bool read_int(std::int32_t& value, bool timed) {
        return read_exact(&value, sizeof value, timed);
    }

    std::string read_text() {
        std::int32_t size = 0;
        if (!read_int(size, false) || size < 0 || size > 65536) return "corrupt PDF";
        std::string text(static_cast<std::size_t>(size), '\0');
        if (!read_exact(text.data(), text.size(), false)) return "corrupt PDF";
        return text;
    }

    Image read_image() {
        Image image;
        if (!read_int(image.rows, false) || !read_int(image.cols, false)) throw TimedOut{};
        check_image_size(image.rows, image.cols);
        image.channels = 3;
        image.pixels.resize(static_cast<std::size_t>(image.rows) * image.cols * 3);
        if (!read_exact(image.pixels.data(), image.pixels.size(), false)) {
            throw ImageError(ended());
        }
        return image;
    }

    int fd_;
    ReadLimits limits_;
    pid_t pid_ = -1;
    int data_ = -1;
    int errors_ = -1;
    int requests_ = -1;
    int status_ = 0;
    std::int32_t pages_ = 0;
    int failures_ = 0;
    std::string poppler_;
};

// No child program: poppler in this process, with the size limits only.
class LocalPdf : public PdfRenderer {
  public:
    LocalPdf(int fd, const ReadLimits& limits) : document_(fd), limits_(limits) {
        if (document_.pages() < 1) throw ImageError("corrupt PDF (no pages)");
    }
    std::int32_t pages() const override { return document_.pages(); }
    Image render(std::int32_t page, double dpi) override {
        return document_.render(page, dpi, limits_);
    }

  private:
    PdfDocument document_;
    ReadLimits limits_;
};

// A PDF's pages: each by what it draws (its own image, or rendered at the dpi it calls for),
// or every page rendered at a forced dpi.
class PdfPages : public PageSource {
  public:
    PdfPages(int fd, const ReadLimits& limits) : fd_(fd), limits_(limits) {
        try {
            if (limits.renderer.empty()) {
                renderer_ = std::make_unique<LocalPdf>(fd_, limits_);
            } else {
                renderer_ = std::make_unique<ChildPdf>(fd_, limits_);
            }
            if (limits_.dpi == automatic_dpi) contents_ = std::make_unique<PdfContents>(fd_);
        } catch (...) {
            contents_.reset();
            renderer_.reset();
            ::close(fd_);
            throw;
        }
    }
    ~PdfPages() override {
        contents_.reset();
        renderer_.reset();
        ::close(fd_);
    }
    std::int32_t pages() const override { return renderer_->pages(); }

    PageEstimate memory(std::int32_t page) override {
        const PdfPage plan = examine(page);
        // The page's size at its dpi; an A4 page when it is not known.
        const double scale = plan.dpi / 72.0;
        const double width = plan.width > 0 ? plan.width : 595;
        const double height = plan.height > 0 ? plan.height : 842;
        const auto rows = static_cast<std::int64_t>(height * scale);
        const auto cols = static_cast<std::int64_t>(width * scale);
        PageEstimate need{PdfDocument::memory(rows, cols), rows * cols};
        if (plan.from_image) {
            need.bytes = std::max(need.bytes, PdfContents::memory(plan.rows, plan.cols));
            need.pixels = std::max(need.pixels, std::int64_t{plan.rows} * plan.cols);
        }
        return need;
    }

    Image read(std::int32_t page) override {
        origin_ = PageOrigin{};
        const PdfPage plan = examine(page);
        if (plan.from_image) {
            Image image = contents_->decode(page, limits_);
            if (!image.pixels.empty()) {
                origin_ = {false, true, plan.own_dpi};
                return image;
            }
        }
        Image image = renderer_->render(page, plan.dpi);
        origin_ = {true, true, plan.dpi};
        return image;
    }

    PageOrigin origin() const override { return origin_; }

  private:
    PdfPage examine(std::int32_t page) {
        if (!contents_) {
            PdfPage forced;
            forced.dpi = limits_.dpi;
            return forced;
        }
        return contents_->examine(page, default_dpi);
    }

    int fd_;
    ReadLimits limits_;
    std::unique_ptr<PdfRenderer> renderer_;
    std::unique_ptr<PdfContents> contents_;
    PageOrigin origin_;
};

}  // namespace

std::unique_ptr<PageSource> pdf_pages(int fd, const ReadLimits& limits) {
    return std::make_unique<PdfPages>(fd, limits);
}

int run_render_child(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], child_flag) != 0) return -1;
    if (argc != 5) return 2;
    ReadLimits limits;
    limits.max_pixels = std::atoll(argv[2]);
    limits.max_memory = std::atoll(argv[3]);
    limits.timeout = std::atof(argv[4]);
    return child_main(limits);
}

}  // namespace velmora::cli
