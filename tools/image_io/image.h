// Images as the command-line tools hold them, and reading and writing them as files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::cli {

// rows x cols pixels, row-major, no padding; 1 channel (gray) or 3 (red, green, blue). This is
// the library's pixel-buffer layout, so pixels.data() can be handed to it as it is.
struct Image {
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    std::int32_t channels = 0;
    std::vector<unsigned char> pixels;
};

// A file that cannot be read or written as an image. what() is the reason, without the path.
class ImageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class ImageFormat { png, jpeg, bmp, pnm };

// ensures: an image of the given size, every byte 0.
// throws: ImageError when rows x cols x 3 reaches 2^31 bytes (the library's limit, checked
//   before anything is allocated), or a size is negative or zero.
Image make_image(std::int64_t rows, std::int64_t cols, std::int32_t channels);

// ensures: the file decoded by its content (PNG, JPEG, BMP, PGM/PPM), whatever its name; gray
//   files give 1 channel, colour files 3; transparency is composited onto white.
// throws: ImageError naming the reason (missing, unreadable, corrupt, unsupported).
Image read_image(const std::string& path);

// ensures: the format that the file name's extension names (.png, .jpg/.jpeg, .bmp, .pgm/.ppm/
//   .pnm), case-insensitive. throws: ImageError for any other extension.
ImageFormat format_for_path(const std::string& path);

// ensures: the image written in the format its name's extension gives.
// throws: ImageError (unknown extension, cannot create, write failed).
void write_image(const std::string& path, const Image& image);

// The decoders and encoders, one per format. Readers take an open file positioned at its start.
Image read_png(std::FILE* file);
Image read_jpeg(std::FILE* file);
Image read_bmp(std::FILE* file);
Image read_pnm(std::FILE* file);
void write_png(std::FILE* file, const Image& image);
void write_jpeg(std::FILE* file, const Image& image);
void write_bmp(std::FILE* file, const Image& image);
void write_pnm(std::FILE* file, const Image& image);

}  // namespace velmora::cli
