// Images as the command-line tools hold them, and reading and writing them as files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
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
// throws: ImageError when it cannot be opened or read, is a directory, a FIFO, a device or a
//   socket (never read: opened without blocking and checked first), or is empty.
FileKind sniff_file(const std::string& path);

// What one page may take, and how hostile files are contained.
struct ReadLimits {
    std::int32_t dpi = default_dpi;                   // PDF rendering
    std::int64_t max_pixels = 300'000'000;            // rows x cols of one page
    std::int64_t max_memory = std::int64_t{8} << 30;  // bytes one page's reading may take
    double timeout = 60;                              // seconds one contained page may run
    // The program that renders PDF pages in a child process ("" renders in this process, with
    // no limits of time or address space): a program whose main() starts with
    // run_render_child.
    std::string renderer;
};

// What reading a page is expected to take at most, from its header: the decoder's working
// memory and the page buffer in bytes, and the page's pixels (which its checking takes memory
// in proportion to).
struct PageEstimate {
    std::int64_t bytes = 0;
    std::int64_t pixels = 0;
};

// An open image file, its pages read in order from the first.
class PageSource {
  public:
    virtual ~PageSource() = default;
    // ensures: the number of pages the file holds (1 for single-page formats).
    virtual std::int32_t pages() const = 0;
    // ensures: what reading page `page` (from 0) is expected to take at most, from its header,
    //   before anything that grows with the page is allocated (0 when the reader cannot tell
    //   before it reads).
    // throws: ImageError (its header cannot be read).
    virtual PageEstimate memory(std::int32_t page) = 0;
    // ensures: page `page` decoded, as read_page gives it. Pages are read in increasing order;
    //   reading is fastest when each page follows the last.
    // throws: ImageError naming the reason.
    virtual Image read(std::int32_t page) = 0;
    // ensures: how the pixels of the page last read were obtained (a PDF page: its own image,
    //   or rendered and at what dpi).
    virtual PageOrigin origin() const { return {}; }
};

// ensures: the file at path opened once, its kind by its first bytes, never blocking on a FIFO
//   or device.
// throws: ImageError (missing, not a regular file, unreadable, not an image, corrupt header,
//   too many pages claimed).
std::unique_ptr<PageSource> open_pages(const std::string& path, const ReadLimits& limits);

// When argv asks for a child renderer (the program run as ReadLimits::renderer), runs it and
// gives its exit status; else -1. Called first thing in main().
int run_render_child(int argc, char** argv);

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

// The readers behind open_pages, each taking the open file (a descriptor it keeps open for as
// long as it needs, closing it at the end) and its kind.
std::unique_ptr<PageSource> vips_pages(int fd, FileKind kind, const ReadLimits& limits);
std::unique_ptr<PageSource> tiff_pages(int fd, const ReadLimits& limits);
std::unique_ptr<PageSource> pdf_pages(int fd, const ReadLimits& limits);

// A WebP file's canvas as its RIFF chunks give it, read without decoding anything.
struct WebpHeader {
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    std::int32_t frames = 1;  // an animation's frames (its pages)
};

// ensures: the header of the WebP file open at fd (read with pread, the offset untouched).
// throws: ImageError when it is not a WebP header the tools read, or cannot be read.
WebpHeader read_webp_header(int fd);

// The bytes a page's checking takes per pixel beside its reading: the detectors' and the
// assessment's working buffers (6.5 measured on a 36-megapixel page, gray or colour).
constexpr std::int64_t check_bytes_per_pixel = 8;

// ensures: rows x cols within the limits and the library's: the pixel count, and the memory
//   `bytes` the reading takes with the checking's (check_bytes_per_pixel) within max_memory.
//   throws: ImageError naming which limit.
void check_page_limits(std::int64_t rows, std::int64_t cols, std::int64_t bytes,
                       const ReadLimits& limits);

// Rows of decoded samples as the tools hold them: `bands` samples of 8 or 16 bits per pixel
// (2 and 4: the last is alpha, composited onto white at the file's depth), 16-bit values
// scaled to 8 bits with rounding; gray gives 1 byte per pixel, colour 3.
void convert_row(const unsigned char* data, std::int32_t cols, int bands, bool sixteen,
                 unsigned char* out);

// An image file held in memory (JPEG, TIFF), decoded as read_page does; `where` names it in
// errors.
Image vips_read_buffer(const std::string& bytes, FileKind kind, const std::string& where);

// A PDF page by what it draws. from_image: the page is one image of rows x cols samples, to be
// decoded at its own pixels (turned as the page shows it), and own_dpi is its resolution.
// dpi is the resolution the page is rendered at when it is not (or its image cannot be)
// decoded: its largest image's resolution within min_image_dpi to max_image_dpi, or the text
// resolution for a page without images (or that libqpdf cannot read). width and height: the
// page as shown, in points (0 when unknown).
struct PdfPage {
    bool from_image = false;
    double dpi = 0;
    double own_dpi = 0;
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    double width = 0;
    double height = 0;
};

// The pages of a PDF as libqpdf reads them, the file opened once. A file libqpdf cannot read
// leaves every page to the renderer.
class PdfContents {
  public:
    // The PDF of the open descriptor fd (kept open by the caller while this lives).
    explicit PdfContents(int fd);
    ~PdfContents();
    PdfContents(const PdfContents&) = delete;
    PdfContents& operator=(const PdfContents&) = delete;
    // ensures: what page `page` (from 0) draws; text_dpi for a page without images.
    PdfPage examine(std::int32_t page, std::int32_t text_dpi);
    // requires: examine(page, ...).from_image.
    // ensures: the page's one image decoded, turned as the page shows it; its size checked
    //   against the limits before anything is decoded. An image the decoders do not take
    //   (JPEG 2000, masked, chained filters) gives an empty image: the page is to be rendered.
    // throws: ImageError when the image is damaged or over the limits.
    Image decode(std::int32_t page, const ReadLimits& limits);
    // The bytes decoding an image of rows x cols takes at most: its samples and the page.
    static std::int64_t memory(std::int64_t rows, std::int64_t cols) { return rows * cols * 6; }

  private:
    struct State;
    std::unique_ptr<State> state_;
};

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
