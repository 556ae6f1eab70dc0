// PNG, JPEG, TIFF, PDF and WebP files through libvips: the header (page count and size) first,
// then one page's pixels, converted to the tools' 8-bit gray or RGB.
#include <vips/vips.h>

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
VipsPtr open_page(const std::string& path, FileKind kind, std::int32_t page, std::int32_t dpi) {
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
            status = vips_pdfload(file, &out, "page", page, "dpi", static_cast<double>(dpi),
                                  "fail_on", fail_on, nullptr);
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
Image convert(const unsigned char* data, std::int32_t rows, std::int32_t cols, int bands,
              bool sixteen) {
    const bool alpha = bands == 2 || bands == 4;
    const int colours = alpha ? bands - 1 : bands;
    Image image = make_image(rows, cols, colours == 1 ? 1 : 3);
    const std::size_t pixels = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    const std::uint32_t max = sixteen ? 65535 : 255;
    const auto* wide = reinterpret_cast<const std::uint16_t*>(data);
    unsigned char* out = image.pixels.data();
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::size_t at = i * static_cast<std::size_t>(bands);
        const std::uint32_t a =
            alpha ? (sixteen ? wide[at + bands - 1] : data[at + bands - 1]) : max;
        for (int c = 0; c < colours; ++c) {
            std::uint64_t v = sixteen ? wide[at + c] : data[at + c];
            if (alpha) v = (v * a + std::uint64_t{max} * (max - a) + max / 2) / max;
            if (sixteen) v = (v * 255 + 32767) / 65535;
            *out++ = static_cast<unsigned char>(v);
        }
    }
    return image;
}

}  // namespace

std::int32_t vips_page_count(const std::string& path, FileKind kind, std::int32_t dpi) {
    start_vips();
    const VipsPtr image = open_page(path, kind, 0, dpi);
    if (kind != FileKind::tiff && kind != FileKind::pdf && kind != FileKind::webp) return 1;
    const int pages = vips_image_get_n_pages(image.get());
    return pages < 1 ? 1 : pages;
}

Image vips_read_page(const std::string& path, FileKind kind, std::int32_t page, std::int32_t dpi) {
    start_vips();
    VipsPtr image = open_page(path, kind, page, dpi);
    const bool paged = kind == FileKind::tiff || kind == FileKind::pdf || kind == FileKind::webp;
    const std::string where = paged ? "page " + std::to_string(page + 1) : std::string("pixels");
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
    std::size_t size = 0;
    void* memory = vips_image_write_to_memory(image.get(), &size);
    if (memory == nullptr) fail(kind, where + ": damaged data");
    const std::unique_ptr<void, decltype(&g_free)> owned(memory, &g_free);
    const bool sixteen = vips_image_get_format(image.get()) == VIPS_FORMAT_USHORT;
    const std::int32_t rows = vips_image_get_height(image.get());
    const std::int32_t cols = vips_image_get_width(image.get());
    if (size != static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) *
                    static_cast<std::size_t>(bands) * (sixteen ? 2 : 1)) {
        fail(kind, where + ": unexpected pixel layout");
    }
    return convert(static_cast<const unsigned char*>(memory), rows, cols, bands, sixteen);
}

}  // namespace velmora::cli
