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

// What a file holds, told by its first bytes; none for anything the tools do not read.
enum class FileKind { none, png, jpeg, bmp, pnm, tiff, pdf, webp };

// The resolution PDF pages of text and vector graphics are rendered at unless a caller asks
// for another.
constexpr std::int32_t default_dpi = 300;
// A dpi of 0 asks for PDF pages at their own resolution: a page that is one image at that
// image's pixels, a page with images at its largest image's resolution (within the bounds
// below), any other page at default_dpi.
constexpr std::int32_t automatic_dpi = 0;
constexpr std::int32_t min_image_dpi = 72;
constexpr std::int32_t max_image_dpi = 600;

// How a page's pixels were obtained: decoded from the file (every format but PDF, and a PDF
// page that is one image: its own pixels), or rendered from a PDF page at dpi.
struct PageOrigin {
    bool rendered = false;
    bool pdf = false;
    double dpi = 0;  // PDF pages: the rendering's, or the image's own resolution
};

// throws: ImageError when an image of rows x cols could not be handed to the library (no pixels,
//   or rows x cols x 3 reaching 2^31 bytes). Readers call it with the header's size, before
//   any pixel buffer is made.
void check_image_size(std::int64_t rows, std::int64_t cols);

// ensures: an image of the given size, every byte 0.
// throws: ImageError when rows x cols x 3 reaches 2^31 bytes (the library's limit, checked
//   before anything is allocated), or a size is negative or zero.
Image make_image(std::int64_t rows, std::int64_t cols, std::int32_t channels);

// ensures: the kind of file at path by its first bytes (none: not an image the tools read).
// throws: ImageError when it cannot be opened or read, is a directory, or is empty.
FileKind sniff_file(const std::string& path);

// ensures: the number of pages of the image file at path (1 for single-page formats), from its
//   header alone; PDF pages are sized at dpi.
// throws: ImageError naming the reason (missing, unreadable, not an image, corrupt header).
std::int32_t count_pages(const std::string& path, std::int32_t dpi = default_dpi);

// ensures: page `page` (from 0) of the file decoded by its content (PNG, JPEG, BMP,
//   PBM/PGM/PPM, TIFF, PDF at dpi or automatic_dpi, WebP), whatever its name; gray pages give 1
//   channel, colour pages 3; transparency is composited onto white at the file's depth, then
//   16-bit samples are scaled to 8 bits; CMYK is converted to RGB. The size limit is checked
//   from the header, before the pixels are decoded.
// throws: ImageError naming the reason (missing, unreadable, corrupt, unsupported, no such page).
//   *origin (when given) tells how the pixels were obtained.
Image read_page(const std::string& path, std::int32_t page, std::int32_t dpi = default_dpi,
                PageOrigin* origin = nullptr);

// ensures: the first page of the file (read_page(path, 0)).
Image read_image(const std::string& path);

// ensures: the format that the file name's extension names (.png, .jpg/.jpeg, .bmp, .pgm/.ppm/
//   .pnm), case-insensitive. throws: ImageError for any other extension.
ImageFormat format_for_path(const std::string& path);

// How hard the encoders work: zlib's level for PNG (1 is fast, 9 small), JPEG's quality.
struct WriteOptions {
    int png_level = 6;
    int jpeg_quality = 92;
};

// ensures: the image written in the format its name's extension gives.
// throws: ImageError (unknown extension, cannot create, write failed).
void write_image(const std::string& path, const Image& image, const WriteOptions& options = {});

// The formats libvips decodes (PNG, JPEG, TIFF, PDF, WebP): page count and one page.
std::int32_t vips_page_count(const std::string& path, FileKind kind, std::int32_t dpi);
Image vips_read_page(const std::string& path, FileKind kind, std::int32_t page, double dpi);
// An image file held in memory (JPEG, TIFF), decoded as read_page does; `where` names it in
// errors.
Image vips_read_buffer(const std::string& bytes, FileKind kind, const std::string& where);

// A PDF page by what it draws. from_image: the page is one image, decoded at its own pixels
// (turned as the page shows it) into image, and dpi is its resolution. Otherwise image is empty
// and the page is to be rendered at dpi: its largest image's resolution within min_image_dpi
// to max_image_dpi, or text_dpi for a page without images (or that libqpdf cannot read).
// throws: ImageError when the page's one image is damaged.
struct PdfPage {
    bool from_image = false;
    double dpi = 0;
    Image image;
};
PdfPage read_pdf_page(const std::string& path, std::int32_t page, std::int32_t text_dpi);

// ensures: a PDF image's JBIG2 data (its embedded stream, and the global segments it refers to,
//   empty for none) as rows x cols gray pixels, black 0 and white 255.
// throws: ImageError when the data is damaged or its page is not rows x cols.
Image decode_jbig2(const std::string& data, const std::string& global_data, std::int32_t rows,
                   std::int32_t cols);

// The hand-written decoders (BMP and Netpbm, which libvips reads only through ImageMagick or
// without scaling by maxval) and the encoders. Readers take an open file at its start.
Image read_bmp(std::FILE* file);
Image read_pnm(std::FILE* file);
void write_png(std::FILE* file, const Image& image, int level);

// One page of a TIFF file to write: rows x cols pixels of `bands` samples (1 gray, 2 gray and
// alpha, 3 RGB, 4 RGBA) of `bits` each (1: bilevel, a sample below 128 is black; 8; 16), as
// written.
enum class TiffCompression { none, lzw, deflate, g4 };
struct TiffPage {
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    std::int32_t bands = 1;
    std::int32_t bits = 8;
    TiffCompression compression = TiffCompression::lzw;
    std::vector<std::uint16_t> samples;
};
TiffPage tiff_page(const Image& image, TiffCompression compression);
// ensures: a TIFF file with one directory per page. throws: ImageError.
void write_tiff(const std::string& path, const std::vector<TiffPage>& pages);

// ensures: a one-page PDF of the gray or RGB image drawn as filled rectangles (runs of equal
//   pixels), sized so that rendering it at dpi gives back the same pixels. throws: ImageError.
void write_pdf(const std::string& path, const Image& image, std::int32_t dpi);
void write_jpeg(std::FILE* file, const Image& image, int quality);
void write_bmp(std::FILE* file, const Image& image);
void write_pnm(std::FILE* file, const Image& image);

}  // namespace velmora::cli
