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

Image make_image(std::int64_t rows, std::int64_t cols, std::int32_t channels) {
    constexpr std::int64_t limit = std::int64_t{1} << 31;
    if (rows <= 0 || cols <= 0) throw ImageError("image has no pixels");
    // Compared by division so that no product can overflow.
    if (cols > limit / 3 / rows) {
        throw ImageError("image of " + std::to_string(cols) + " x " + std::to_string(rows) +
                         " pixels is too large (the library takes under 2^31 bytes of pixels)");
    }
    Image image;
    image.rows = static_cast<std::int32_t>(rows);
    image.cols = static_cast<std::int32_t>(cols);
    image.channels = channels;
    image.pixels.resize(static_cast<std::size_t>(rows * cols * channels));
    return image;
}

Image read_image(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        throw ImageError(std::string("cannot open: ") + std::strerror(errno));
    }
    if (S_ISDIR(info.st_mode)) throw ImageError("is a directory, not an image file");
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) throw ImageError(std::string("cannot open: ") + std::strerror(errno));
    unsigned char magic[4] = {};
    const std::size_t got = std::fread(magic, 1, sizeof magic, file.get());
    if (std::ferror(file.get()))
        throw ImageError(std::string("cannot read: ") + std::strerror(errno));
    if (got == 0) throw ImageError("empty file, not an image");
    std::rewind(file.get());
    if (got >= 4 && magic[0] == 0x89 && magic[1] == 'P' && magic[2] == 'N' && magic[3] == 'G') {
        return read_png(file.get());
    }
    if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) {
        return read_jpeg(file.get());
    }
    if (got >= 2 && magic[0] == 'B' && magic[1] == 'M') return read_bmp(file.get());
    if (got >= 2 && magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '7') {
        return read_pnm(file.get());
    }
    throw ImageError("not a PNG, JPEG, BMP or PNM image (unsupported or corrupt file)");
}

ImageFormat format_for_path(const std::string& path) {
    const std::string ext = lower_extension(path);
    if (ext == "png") return ImageFormat::png;
    if (ext == "jpg" || ext == "jpeg") return ImageFormat::jpeg;
    if (ext == "bmp") return ImageFormat::bmp;
    if (ext == "pgm" || ext == "ppm" || ext == "pnm") return ImageFormat::pnm;
    throw ImageError("unknown output format '." + ext +
                     "' (use .png, .jpg, .jpeg, .bmp, .pgm, .ppm or .pnm)");
}

void write_image(const std::string& path, const Image& image) {
    const ImageFormat format = format_for_path(path);
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) throw ImageError(std::string("cannot create: ") + std::strerror(errno));
    switch (format) {
        case ImageFormat::png:
            write_png(file.get(), image);
            break;
        case ImageFormat::jpeg:
            write_jpeg(file.get(), image);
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
