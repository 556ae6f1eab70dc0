// PNG, JPEG and WebP files through libvips: the header (page count, size, layout) first, then
// one page's pixels, converted to the tools' 8-bit gray or RGB as they are decoded. Also the
// JPEG and CCITT (as TIFF) images of PDF pages, decoded from memory.
#include <vips/vips.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "image.h"

namespace velmora::cli {
namespace {

void ignore_log(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// libvips starts once per process. Its own worker threads and operation cache are turned off:
// the tool runs one page per thread itself, and every page is read once. Its warnings (a
// truncated file, an odd tag) would add lines to standard error, so they are dropped; the
// failures they lead to are reported as one line each.
void start_vips() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("velmora-ocr") != 0) throw ImageError("cannot start libvips");
        vips_concurrency_set(1);
        vips_cache_set_max(0);
        vips_cache_set_max_mem(0);
        // Only the loaders the tools name are allowed: no other format reaches libvips.
        vips_operation_block_set("VipsForeignLoad", TRUE);
        for (const char* loader : {"VipsForeignLoadPng", "VipsForeignLoadJpeg",
                                   "VipsForeignLoadTiff", "VipsForeignLoadWebp"}) {
            vips_operation_block_set(loader, FALSE);
        }
        for (const char* domain : {"VIPS", "GLib-GObject", "GLib", "poppler"}) {
            g_log_set_handler(
                domain,
                static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE |
                                            G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG),
                ignore_log, nullptr);
        }
    });
}

struct Unref {
    void operator()(VipsImage* image) const { g_object_unref(image); }
};
using VipsPtr = std::unique_ptr<VipsImage, Unref>;

const char* name_of(FileKind kind) {
    switch (kind) {
        case FileKind::png:
            return "PNG";
        case FileKind::jpeg:
            return "JPEG";
        case FileKind::tiff:
            return "TIFF";
        case FileKind::pdf:
            return "PDF";
        case FileKind::webp:
            return "WebP";
        default:
            return "image";
    }
}

// The error libvips left for this thread's last call, cleared; the generic reason names the
// format. libvips keeps one error buffer for the process, so with several threads its text may
// belong to another page: only the format and the page are named.
[[noreturn]] void fail(FileKind kind, const std::string& what) {
    vips_error_clear();
    throw ImageError(std::string("corrupt ") + name_of(kind) + " (" + what + ")");
}

struct SourceUnref {
    void operator()(VipsSource* source) const { g_object_unref(source); }
};

// Opens page `page` (from 0) of the source lazily: only the header is read here. A JPEG is
// refused on libjpeg's first warning: a scan cut short is a warning there (whatever marker
// follows the cut), and its grey half-decoded rows must not pass for a page. The other
// decoders stop on a truncated file with an error.
VipsPtr open_page(VipsSource* source, FileKind kind, std::int32_t page) {
    VipsImage* out = nullptr;
    int status = -1;
    switch (kind) {
        case FileKind::png:
            status = vips_pngload_source(source, &out, "fail_on", VIPS_FAIL_ON_TRUNCATED, nullptr);
            break;
        case FileKind::jpeg:
            status = vips_jpegload_source(source, &out, "fail_on", VIPS_FAIL_ON_WARNING, nullptr);
            break;
        case FileKind::webp:
            status = vips_webpload_source(source, &out, "page", page, "fail_on",
                                          VIPS_FAIL_ON_TRUNCATED, nullptr);
            break;
        default:
            break;
    }
    if (status != 0 || out == nullptr) fail(kind, "cannot read its header");
    return VipsPtr(out);
}

// Where libvips's strips of decoded rows go (full-width, top to bottom): converted and
// appended to the page's buffer, which grows only as rows arrive.
struct RowSink {
    Image* image;
    int bands;
    bool sixteen;
    std::vector<unsigned char> row;
};

int take_rows(VipsRegion* region, VipsRect* area, void* target) {
    auto* sink = static_cast<RowSink*>(target);
    Image& image = *sink->image;
    const std::size_t stride = static_cast<std::size_t>(image.cols) * image.channels;
    for (int y = area->top; y < area->top + area->height; ++y) {
        const auto* row =
            reinterpret_cast<const unsigned char*>(VIPS_REGION_ADDR(region, area->left, y));
        const std::size_t at = static_cast<std::size_t>(y) * stride +
                               static_cast<std::size_t>(area->left) * image.channels;
        const std::size_t size = static_cast<std::size_t>(area->width) * image.channels;
        if (image.pixels.size() < at + size) image.pixels.resize(at + size);
        convert_row(row, area->width, sink->bands, sink->sixteen, image.pixels.data() + at);
    }
    return 0;
}

std::int64_t sample_bytes(VipsImage* image) {
    return static_cast<std::int64_t>(vips_format_sizeof(vips_image_get_format(image)));
}

bool has_flag(VipsImage* image, const char* name) {
    int value = 0;
    return vips_image_get_typeof(image, name) != 0 &&
           vips_image_get_int(image, name, &value) == 0 && value != 0;
}

// The opened image's pixels in the tools' layout; `where` names the page in errors.
Image convert(VipsPtr image, FileKind kind, const std::string& where) {
    const VipsInterpretation interpretation = vips_image_get_interpretation(image.get());
    if (interpretation == VIPS_INTERPRETATION_CMYK || image->Type == VIPS_INTERPRETATION_LAB ||
        image->Type == VIPS_INTERPRETATION_LABS) {
        // CMYK (and Lab) pages become sRGB through libvips's colour management.
        VipsImage* rgb = nullptr;
        if (vips_colourspace(image.get(), &rgb, VIPS_INTERPRETATION_sRGB, nullptr) != 0)
            fail(kind, where + ": cannot convert its colours");
        image.reset(rgb);
    }
    const VipsBandFormat format = vips_image_get_format(image.get());
    if (format != VIPS_FORMAT_UCHAR && format != VIPS_FORMAT_USHORT) {
        VipsImage* cast = nullptr;
        // Other sample formats (signed, 32-bit, float) are cast to 16 bits, clipped.
        if (vips_cast_ushort(image.get(), &cast, nullptr) != 0)
            fail(kind, where + ": unsupported sample format");
        image.reset(cast);
    }
    const int bands = vips_image_get_bands(image.get());
    if (bands < 1 || bands > 4) {
        throw ImageError(std::string("unsupported ") + name_of(kind) + " layout (" +
                         std::to_string(bands) + " channels on " + where + ")");
    }
    const bool sixteen = vips_image_get_format(image.get()) == VIPS_FORMAT_USHORT;
    const bool alpha = bands == 2 || bands == 4;
    Image out;
    out.rows = vips_image_get_height(image.get());
    out.cols = vips_image_get_width(image.get());
    out.channels = (alpha ? bands - 1 : bands) == 1 ? 1 : 3;
    out.pixels.reserve(static_cast<std::size_t>(out.rows) * out.cols * out.channels);
    RowSink sink{&out, bands, sixteen, {}};
    if (vips_sink_disc(image.get(), take_rows, &sink) != 0) fail(kind, where + ": damaged data");
    if (out.pixels.size() != static_cast<std::size_t>(out.rows) * out.cols * out.channels)
        fail(kind, where + ": damaged data");
    return out;
}

// PNG, JPEG and WebP: the open file as a libvips source, each page's header read when needed.
class VipsPages : public PageSource {
  public:
    VipsPages(int fd, FileKind kind, const ReadLimits& limits)
        : fd_(fd), kind_(kind), limits_(limits) {
        try {
            if (kind_ == FileKind::webp) {
                // libvips's loader makes a whole canvas as it reads the header: the size comes
                // from the file's own chunks, and libvips is called only for a page admitted.
                webp_ = read_webp_header(fd_);
                pages_ = webp_.frames;
            }
            start_vips();
            source_.reset(vips_source_new_from_descriptor(fd_));
            if (!source_) fail(kind, "cannot read its header");
            if (kind_ != FileKind::webp) open_page(source_.get(), kind_, 0);
        } catch (...) {
            source_.reset();
            ::close(fd_);
            throw;
        }
    }
    ~VipsPages() override {
        source_.reset();
        ::close(fd_);
    }
    std::int32_t pages() const override { return pages_; }

    PageEstimate memory(std::int32_t page) override {
        if (kind_ == FileKind::webp)
            return {webp_estimate(), std::int64_t{webp_.rows} * webp_.cols};
        const VipsPtr image = open_page(source_.get(), kind_, page);
        return {estimate(image.get()), std::int64_t{vips_image_get_height(image.get())} *
                                           vips_image_get_width(image.get())};
    }

    Image read(std::int32_t page) override {
        if (page < 0 || page >= pages_) throw ImageError("no page " + std::to_string(page + 1));
        const std::string where =
            pages_ > 1 ? "page " + std::to_string(page + 1) : std::string("pixels");
        // The limits hold before any pixel is decoded (for WebP, before libvips is called): the
        // header gives the size.
        if (kind_ == FileKind::webp) {
            check_page_limits(webp_.rows, webp_.cols, webp_estimate(), limits_);
            return convert(open_page(source_.get(), kind_, page), kind_, where);
        }
        VipsPtr image = open_page(source_.get(), kind_, page);
        check_page_limits(vips_image_get_height(image.get()), vips_image_get_width(image.get()),
                          estimate(image.get()), limits_);
        return convert(std::move(image), kind_, where);
    }

  private:
    // The header's estimate of what decoding takes: the page buffer, and what the decoder holds
    // besides its strips: a progressive JPEG keeps every coefficient (2 bytes a sample), an
    // interlaced PNG and a WebP the whole image at the file's depth and band count.
    std::int64_t estimate(VipsImage* image) const {
        const std::int64_t pixels =
            std::int64_t{vips_image_get_height(image)} * vips_image_get_width(image);
        const std::int64_t whole = pixels * vips_image_get_bands(image) * sample_bytes(image);
        std::int64_t decoder = 0;
        if (has_flag(image, "interlaced")) {
            decoder = kind_ == FileKind::jpeg ? pixels * vips_image_get_bands(image) * 2 : whole;
        }
        return decoder + pixels * 3;
    }

    // A WebP page's: libwebp's ARGB or YUV planes, libvips's canvas (made with the header) and
    // its copies, and the page buffer: 4 GB measured at its peak for 16,383² beside another
    // such page.
    std::int64_t webp_estimate() const { return std::int64_t{webp_.rows} * webp_.cols * (12 + 3); }

    int fd_;
    FileKind kind_;
    ReadLimits limits_;
    std::unique_ptr<VipsSource, SourceUnref> source_;
    std::int32_t pages_ = 1;
    WebpHeader webp_;
};

}  // namespace

void convert_row(const unsigned char* data, std::int32_t cols, int bands, bool sixteen,
                 unsigned char* out) {
    const bool alpha = bands == 2 || bands == 4;
    const int colours = alpha ? bands - 1 : bands;
    if (!alpha && !sixteen) {
        std::memcpy(out, data, static_cast<std::size_t>(cols) * colours);  // already the layout
        return;
    }
    const std::uint32_t max = sixteen ? 65535 : 255;
    const auto* wide = reinterpret_cast<const std::uint16_t*>(data);
    for (std::int32_t i = 0; i < cols; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * static_cast<std::size_t>(bands);
        const std::uint32_t a =
            alpha ? (sixteen ? wide[at + bands - 1] : data[at + bands - 1]) : max;
        for (int c = 0; c < colours; ++c) {
            std::uint64_t v = sixteen ? wide[at + c] : data[at + c];
            if (alpha) v = (v * a + std::uint64_t{max} * (max - a) + max / 2) / max;
            if (sixteen) v = (v * 255 + 32767) / 65535;
            *out++ = static_cast<unsigned char>(v);
        }
    }
}

std::unique_ptr<PageSource> vips_pages(int fd, FileKind kind, const ReadLimits& limits) {
    return std::make_unique<VipsPages>(fd, kind, limits);
}

Image vips_read_buffer(const std::string& bytes, FileKind kind, const std::string& where) {
    start_vips();
    VipsImage* out = nullptr;
    const VipsFailOn fail_on = VIPS_FAIL_ON_TRUNCATED;
    int status = -1;
    if (kind == FileKind::jpeg) {
        status = vips_jpegload_buffer(const_cast<char*>(bytes.data()), bytes.size(), &out,
                                      "fail_on", fail_on, nullptr);
    } else if (kind == FileKind::tiff) {
        status = vips_tiffload_buffer(const_cast<char*>(bytes.data()), bytes.size(), &out,
                                      "fail_on", fail_on, nullptr);
    }
    if (status != 0 || out == nullptr) fail(kind, where + ": cannot read its header");
    VipsPtr image(out);
    check_image_size(vips_image_get_height(image.get()), vips_image_get_width(image.get()));
    return convert(std::move(image), kind, where);
}

}  // namespace velmora::cli
