// PNG, JPEG, TIFF, PDF and WebP files through libvips: the header (page count and size) first,
// then one page's pixels, converted to the tools' 8-bit gray or RGB.
#include <vips/vips.h>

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
        for (const char* loader :
             {"VipsForeignLoadPng", "VipsForeignLoadJpeg", "VipsForeignLoadTiff",
              "VipsForeignLoadPdf", "VipsForeignLoadWebp"}) {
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

// Opens page `page` (from 0) lazily: only the header is read here.
VipsPtr open_page(const std::string& path, FileKind kind, std::int32_t page, double dpi) {
    VipsImage* out = nullptr;
    const char* file = path.c_str();
    int status = -1;
    const VipsFailOn fail_on = VIPS_FAIL_ON_TRUNCATED;
    switch (kind) {
        case FileKind::png:
            status = vips_pngload(file, &out, "fail_on", fail_on, nullptr);
            break;
        case FileKind::jpeg:
            status = vips_jpegload(file, &out, "fail_on", fail_on, nullptr);
            break;
        case FileKind::tiff:
            status = vips_tiffload(file, &out, "page", page, "fail_on", fail_on, nullptr);
            break;
        case FileKind::pdf:
            status =
                vips_pdfload(file, &out, "page", page, "dpi", dpi, "fail_on", fail_on, nullptr);
            break;
        case FileKind::webp:
            status = vips_webpload(file, &out, "page", page, "fail_on", fail_on, nullptr);
            break;
        default:
            break;
    }
    if (status != 0 || out == nullptr) fail(kind, "cannot read its header");
    return VipsPtr(out);
}

// Channels, alpha and depth of a decoded page: gray and gray + alpha give 1 channel, RGB and
// RGBA 3; alpha is composited onto white at the file's own depth, then 16-bit values are scaled
// to 8 bits with rounding (v * 255 / 65535).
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

// Where libvips's strips of decoded rows go: converted straight into the page's buffer, so that
// no second whole-page buffer is made.
struct RowSink {
    Image* image;
    int bands;
    bool sixteen;
};

int take_rows(VipsRegion* region, VipsRect* area, void* target) {
    const auto* sink = static_cast<const RowSink*>(target);
    Image& image = *sink->image;
    const std::size_t stride = static_cast<std::size_t>(image.cols) * image.channels;
    for (int y = area->top; y < area->top + area->height; ++y) {
        const auto* row =
            reinterpret_cast<const unsigned char*>(VIPS_REGION_ADDR(region, area->left, y));
        convert_row(row, area->width, sink->bands, sink->sixteen,
                    image.pixels.data() + static_cast<std::size_t>(y) * stride +
                        static_cast<std::size_t>(area->left) * image.channels);
    }
    return 0;
}

}  // namespace

std::int32_t vips_page_count(const std::string& path, FileKind kind, std::int32_t dpi) {
    start_vips();
    const VipsPtr image = open_page(path, kind, 0, dpi);
    if (kind != FileKind::tiff && kind != FileKind::pdf && kind != FileKind::webp) return 1;
    const int pages = vips_image_get_n_pages(image.get());
    return pages < 1 ? 1 : pages;
}

namespace {

// The opened image's pixels in the tools' layout; `where` names the page in errors.
Image convert(VipsPtr image, FileKind kind, const std::string& where) {
    // The size limit holds before any pixel is decoded: the header gives the size.
    check_image_size(vips_image_get_height(image.get()), vips_image_get_width(image.get()));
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
    Image out = make_image(vips_image_get_height(image.get()), vips_image_get_width(image.get()),
                           (alpha ? bands - 1 : bands) == 1 ? 1 : 3);
    RowSink sink{&out, bands, sixteen};
    if (vips_sink_disc(image.get(), take_rows, &sink) != 0) fail(kind, where + ": damaged data");
    return out;
}

}  // namespace

Image vips_read_page(const std::string& path, FileKind kind, std::int32_t page, double dpi) {
    start_vips();
    const bool paged = kind == FileKind::tiff || kind == FileKind::pdf || kind == FileKind::webp;
    const std::string where = paged ? "page " + std::to_string(page + 1) : std::string("pixels");
    return convert(open_page(path, kind, page, dpi), kind, where);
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
    return convert(VipsPtr(out), kind, where);
}

}  // namespace velmora::cli
