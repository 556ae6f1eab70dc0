// Opens image files, tells their format by content or by name, and hands them to the codecs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "image.h"

namespace velmora::cli {
namespace {

// For reading, a path is opened once without blocking, kept only if it is a regular file, and
// classified by its first bytes; its descriptor then passes to one reader, which owns it from
// there. BMP and Netpbm are handled here by SimplePages, which checks the size in the header, when
// it can be told, before decoding; the other kinds go to the TIFF, PDF and libvips readers.
// count_pages and read_page wrap open_pages with default limits apart from dpi. Writing goes by
// name instead: the extension picks the encoder, and stream errors are checked up to the close.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string lower_extension(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory: "out.d/page" has no extension, while
    // "scan.v2.PNG" gives "png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    // tolower is undefined for negative values, so bytes above 127 must arrive as unsigned char.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return ext;
}

}  // namespace

namespace {

// The descriptor of an open file, closed unless handed on.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    // Moving empties the source to -1, so exactly one Fd closes the descriptor.
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // After this the caller must close the descriptor; the destructor skips -1.
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

const char* kind_of_special(mode_t mode) {
    if (S_ISDIR(mode)) return "is a directory, not an image file";
    if (S_ISFIFO(mode)) return "is a FIFO (named pipe), not a regular file: not read";
    if (S_ISSOCK(mode)) return "is a socket, not a regular file: not read";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file: not read";
    return "is not a regular file: not read";
}

// Opens path for reading without blocking (a FIFO or a device would block in open or read),
// then keeps it only when it is a regular file.
Fd open_regular(const std::string& path) {
    // O_CLOEXEC keeps the descriptor out of programs this process executes, and O_NOCTTY stops a
    // terminal at path from becoming the controlling one.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        if (errno == EISDIR) throw ImageError("is a directory, not an image file");
        throw ImageError(std::string("cannot open: ") + std::strerror(errno));
    }
    struct stat info {};
    // Examines the open descriptor, not the path, so the file checked is the file later read even
    // if the name is replaced in between.
    if (::fstat(fd.get(), &info) != 0)
        throw ImageError(std::string("cannot examine: ") + std::strerror(errno));
    if (!S_ISREG(info.st_mode)) throw ImageError(kind_of_special(info.st_mode));
    // Regular files never block; the flag is cleared so that the decoders see a plain file.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// pread leaves the file offset at 0, so the reader that receives the descriptor next starts at the
// beginning.
FileKind sniff_fd(int fd) {
    unsigned char m[12] = {};
    ssize_t got = -1;
    do {
        got = ::pread(fd, m, sizeof m, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) throw ImageError(std::string("cannot read: ") + std::strerror(errno));
    if (got == 0) throw ImageError("empty file, not an image");
    const auto n_got = static_cast<std::size_t>(got);
    // The length test matters because m is zero-filled: a 3-byte file "II*" would otherwise match
    // the four bytes of "II*\0". Lengths are passed explicitly since some signatures contain a
    // zero byte.
    const auto starts = [&](const char* magic, std::size_t n) {
        return n_got >= n && std::memcmp(m, magic, n) == 0;
    };
    if (starts("\x89PNG", 4)) return FileKind::png;
    if (starts("\xFF\xD8\xFF", 3)) return FileKind::jpeg;
    // TIFF in both byte orders, II little-endian and MM big-endian; '*' marks the classic layout
    // and '+' BigTIFF with 64-bit offsets.
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4))
        return FileKind::tiff;
    if (starts("%PDF-", 5)) return FileKind::pdf;
    // Bytes 4 to 7 hold the RIFF chunk size, which varies, so only the parts around them are
    // compared.
    if (n_got >= 12 && starts("RIFF", 4) && std::memcmp(m + 8, "WEBP", 4) == 0)
        return FileKind::webp;
    if (starts("BM", 2)) return FileKind::bmp;
    if (n_got >= 2 && m[0] == 'P' && m[1] >= '1' && m[1] <= '7') return FileKind::pnm;
    return FileKind::none;
}

const char* const not_an_image =
    "not a PNG, JPEG, TIFF, PDF, WebP, BMP or PNM image (unsupported or corrupt file)";

// BMP and Netpbm: one page, read by the tools' own decoders through the open file.
class SimplePages : public PageSource {
  public:
    // Takes ownership of fd. Once fdopen succeeds, closing file_ closes it; when fdopen fails the
    // descriptor is still open and is closed here.
    SimplePages(int fd, FileKind kind, const ReadLimits& limits)
        : file_(::fdopen(fd, "rb")), kind_(kind), limits_(limits) {
        if (!file_) {
            ::close(fd);
            throw ImageError(std::string("cannot open: ") + std::strerror(errno));
        }
    }
    std::int32_t pages() const override { return 1; }
    PageEstimate memory(std::int32_t) override {
        const auto [rows, cols] = header_size();
        return {rows * cols * 3, rows * cols};
    }
    // The decoder expects file_ at its start and nothing here rewinds it, so a source is good for
    // one read. Page numbers in messages count from 1: asking for page 1 reports "no page 2".
    Image read(std::int32_t page) override {
        if (page != 0) throw ImageError("no page " + std::to_string(page + 1));
        // The limits hold before the decoder makes the page buffer: the header gives the size.
        const auto [rows, cols] = header_size();
        // An unknown or non-positive size skips this check and leaves the decoder to report the
        // reason. A 3000 x 4000 page passes 36000000 bytes, three per pixel whatever its channels.
        if (rows > 0 && cols > 0) check_page_limits(rows, cols, rows * cols * 3, limits_);
        Image image = (kind_ == FileKind::bmp ? read_bmp : read_pnm)(file_.get());
        // Checks the size actually decoded, which also covers files whose header size could not be
        // told above.
        check_page_limits(image.rows, image.cols, 0, limits_);
        return image;
    }

  private:
    // The size the header claims (0 x 0 when it cannot be told: the decoder gives the reason),
    // read with pread so that the decoder still starts at the beginning.
    std::pair<std::int64_t, std::int64_t> header_size() const {
        unsigned char head[512] = {};
        const ssize_t got = ::pread(::fileno(file_.get()), head, sizeof head, 0);
        if (got <= 0) return {0, 0};
        const auto n = static_cast<std::size_t>(got);
        if (kind_ == FileKind::bmp) {
            // The height field of the longer header ends at byte 25, so 26 bytes are needed before
            // any size is read.
            if (n < 26) return {0, 0};
            const auto u32 = [&](std::size_t at) {
                return std::uint32_t{head[at]} | std::uint32_t{head[at + 1]} << 8 |
                       std::uint32_t{head[at + 2]} << 16 | std::uint32_t{head[at + 3]} << 24;
            };
            if (u32(14) == 12)  // the OS/2 header: 16-bit sizes
                return {head[20] | head[21] << 8, head[18] | head[19] << 8};
            const auto cols = static_cast<std::int32_t>(u32(18));
            const auto rows = static_cast<std::int32_t>(u32(22));
            // A negative BMP height means rows stored top-down. Widening before abs keeps the most
            // negative 32-bit height representable.
            return {std::abs(std::int64_t{rows}), std::int64_t{cols}};
        }
        // Netpbm: "P" and a digit, then width and height among whitespace and # comments.
        std::int64_t numbers[2] = {0, 0};
        int found = 0;
        // For "P5\n# scan\n640 480\n255" the comment is skipped up to its newline, 640 and 480 are
        // stored, and the loop stops before 255.
        for (std::size_t i = 2; i < n && found < 2;) {
            if (head[i] == '#') {
                while (i < n && head[i] != '\n') ++i;
            } else if (std::isdigit(head[i])) {
                std::int64_t value = 0;
                while (i < n && std::isdigit(head[i]) && value < (std::int64_t{1} << 40))
                    value = value * 10 + (head[i++] - '0');
                numbers[found++] = value;
            } else {
                ++i;
            }
        }
        if (found < 2) return {0, 0};
        // Netpbm gives width first, so the pair is swapped into rows, cols.
        return {numbers[1], numbers[0]};
    }

    File file_;
    FileKind kind_;
    // A copy, so the source can outlive the limits object its caller passed.
    ReadLimits limits_;
};

}  // namespace

FileKind sniff_file(const std::string& path) {
    const Fd fd = open_regular(path);
    return sniff_fd(fd.get());
}

// Until release() the local Fd closes the file on any throw; afterwards the chosen reader is
// responsible for it.
std::unique_ptr<PageSource> open_pages(const std::string& path, const ReadLimits& limits) {
    Fd fd = open_regular(path);
    const FileKind kind = sniff_fd(fd.get());
    switch (kind) {
        case FileKind::none:
            throw ImageError(not_an_image);
        case FileKind::bmp:
        case FileKind::pnm:
            return std::make_unique<SimplePages>(fd.release(), kind, limits);
        case FileKind::tiff:
            return tiff_pages(fd.release(), limits);
        case FileKind::pdf:
            return pdf_pages(fd.release(), limits);
        default:
            return vips_pages(fd.release(), kind, limits);
    }
}

std::int32_t count_pages(const std::string& path, std::int32_t dpi) {
    ReadLimits limits;
    limits.dpi = dpi;
    return open_pages(path, limits)->pages();
}

Image read_page(const std::string& path, std::int32_t page, std::int32_t dpi, PageOrigin* origin) {
    ReadLimits limits;
    limits.dpi = dpi;
    const std::unique_ptr<PageSource> source = open_pages(path, limits);
    // Rejected before any decoding; a negative page is refused here too.
    if (page < 0 || page >= source->pages())
        throw ImageError("no page " + std::to_string(page + 1));
    Image image = source->read(page);
    // Asked for only after read, because origin describes the page last read.
    if (origin != nullptr) *origin = source->origin();
    return image;
}

Image read_image(const std::string& path) { return read_page(path, 0); }

ImageFormat format_for_path(const std::string& path) {
    const std::string ext = lower_extension(path);
    if (ext == "png") return ImageFormat::png;
    if (ext == "jpg" || ext == "jpeg") return ImageFormat::jpeg;
    if (ext == "bmp") return ImageFormat::bmp;
    // The three Netpbm extensions are equivalent here: .pgm does not turn a colour image gray.
    if (ext == "pgm" || ext == "ppm" || ext == "pnm") return ImageFormat::pnm;
    throw ImageError("unknown output format '." + ext +
                     "' (use .png, .jpg, .jpeg, .bmp, .pgm, .ppm or .pnm)");
}

void write_image(const std::string& path, const Image& image, const WriteOptions& options) {
    // Resolved before fopen, since "wb" truncates: an unknown extension leaves an existing file
    // untouched.
    const ImageFormat format = format_for_path(path);
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) throw ImageError(std::string("cannot create: ") + std::strerror(errno));
    switch (format) {
        case ImageFormat::png:
            write_png(file.get(), image, options.png_level);
            break;
        case ImageFormat::jpeg:
            write_jpeg(file.get(), image, options.jpeg_quality);
            break;
        case ImageFormat::bmp:
            write_bmp(file.get(), image);
            break;
        case ImageFormat::pnm:
            write_pnm(file.get(), image);
            break;
    }
    // Flushing pushes out buffered bytes, and ferror also catches a failed write from earlier in
    // the encoder.
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
        throw ImageError(std::string("write failed: ") + std::strerror(errno));
    }
    // Released first so that the deleter cannot close the stream a second time; closing by hand
    // lets its result be checked.
    std::FILE* raw = file.release();
    if (std::fclose(raw) != 0)
        throw ImageError(std::string("write failed: ") + std::strerror(errno));
}

}  // namespace velmora::cli
