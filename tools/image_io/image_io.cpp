// Opens image files, tells their format by content or by name, and hands them to the codecs.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

#include "image.h"

namespace velmora::cli {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string lower_extension(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return ext;
}

}  // namespace

FileKind sniff_file(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        throw ImageError(std::string("cannot open: ") + std::strerror(errno));
    }
    if (S_ISDIR(info.st_mode)) throw ImageError("is a directory, not an image file");
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) throw ImageError(std::string("cannot open: ") + std::strerror(errno));
    unsigned char m[12] = {};
    const std::size_t got = std::fread(m, 1, sizeof m, file.get());
    if (std::ferror(file.get()))
        throw ImageError(std::string("cannot read: ") + std::strerror(errno));
    if (got == 0) throw ImageError("empty file, not an image");
    const auto starts = [&](const char* magic, std::size_t n) {
        return got >= n && std::memcmp(m, magic, n) == 0;
    };
    if (starts("\x89PNG", 4)) return FileKind::png;
    if (starts("\xFF\xD8\xFF", 3)) return FileKind::jpeg;
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4))
        return FileKind::tiff;
    if (starts("%PDF-", 5)) return FileKind::pdf;
    if (got >= 12 && starts("RIFF", 4) && std::memcmp(m + 8, "WEBP", 4) == 0) return FileKind::webp;
    if (starts("BM", 2)) return FileKind::bmp;
    if (got >= 2 && m[0] == 'P' && m[1] >= '1' && m[1] <= '7') return FileKind::pnm;
    return FileKind::none;
}

namespace {

const char* const not_an_image =
    "not a PNG, JPEG, TIFF, PDF, WebP, BMP or PNM image (unsupported or corrupt file)";

Image read_with(const std::string& path, Image (*reader)(std::FILE*)) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) throw ImageError(std::string("cannot open: ") + std::strerror(errno));
    return reader(file.get());
}

}  // namespace

std::int32_t count_pages(const std::string& path, std::int32_t dpi) {
    const FileKind kind = sniff_file(path);
    switch (kind) {
        case FileKind::none:
            throw ImageError(not_an_image);
        case FileKind::bmp:
        case FileKind::pnm:
            return 1;
        default:
            return vips_page_count(path, kind, dpi == automatic_dpi ? default_dpi : dpi);
    }
}

Image read_page(const std::string& path, std::int32_t page, std::int32_t dpi, PageOrigin* origin) {
    const FileKind kind = sniff_file(path);
    if (origin != nullptr) *origin = PageOrigin{};
    if (kind == FileKind::pdf) {
        // A forced resolution renders every page at it; the automatic one looks at the page.
        PdfPage pdf;
        pdf.dpi = dpi;
        if (dpi == automatic_dpi) pdf = read_pdf_page(path, page, default_dpi);
        if (origin != nullptr) *origin = {!pdf.from_image, true, pdf.dpi};
        if (pdf.from_image) return std::move(pdf.image);
        return vips_read_page(path, kind, page, pdf.dpi);
    }
    switch (kind) {
        case FileKind::none:
            throw ImageError(not_an_image);
        case FileKind::bmp:
        case FileKind::pnm:
            if (page != 0) throw ImageError("no page " + std::to_string(page + 1));
            return read_with(path, kind == FileKind::bmp ? read_bmp : read_pnm);
        default:
            return vips_read_page(path, kind, page, dpi);
    }
}

Image read_image(const std::string& path) { return read_page(path, 0); }

ImageFormat format_for_path(const std::string& path) {
    const std::string ext = lower_extension(path);
    if (ext == "png") return ImageFormat::png;
    if (ext == "jpg" || ext == "jpeg") return ImageFormat::jpeg;
    if (ext == "bmp") return ImageFormat::bmp;
    if (ext == "pgm" || ext == "ppm" || ext == "pnm") return ImageFormat::pnm;
    throw ImageError("unknown output format '." + ext +
                     "' (use .png, .jpg, .jpeg, .bmp, .pgm, .ppm or .pnm)");
}

void write_image(const std::string& path, const Image& image, const WriteOptions& options) {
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
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
        throw ImageError(std::string("write failed: ") + std::strerror(errno));
    }
    std::FILE* raw = file.release();
    if (std::fclose(raw) != 0)
        throw ImageError(std::string("write failed: ") + std::strerror(errno));
}

}  // namespace velmora::cli
