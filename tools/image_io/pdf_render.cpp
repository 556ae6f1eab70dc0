// PDF pages through poppler's GLib interface and cairo: the document opened once, each page
// drawn at the asked resolution onto an opaque white surface, then taken as RGB.
#include "pdf_render.h"

#include <cairo.h>
#include <poppler.h>

#include <cmath>
#include <string>

namespace velmora::cli {

// Opens a PDF from a file descriptor and turns single pages into RGB images. The constructor
// leaves a loaded document in the handle or throws, so pages and render use it without a null
// check. render works out the pixel size, checks it against the limits, lets poppler draw through
// cairo, and copies the result into an Image. Library objects sit in owning pointers, so a throw
// at any stage releases them.
struct PdfDocument::Handle {
    PopplerDocument* document = nullptr;
    ~Handle() {
        if (document) g_object_unref(document);
    }
};

namespace {

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct SurfaceFree {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoFree {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

}  // namespace

PdfDocument::PdfDocument(int fd) : handle_(std::make_unique<Handle>()) {
    // The open file again through /proc, so that poppler reads the very file examined.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    // GLib wants the error pointer null before each call that may set it.
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (uri == nullptr) {
        g_clear_error(&error);
        throw ImageError("corrupt PDF (cannot open it)");
    }
    handle_->document = poppler_document_new_from_file(uri, nullptr, &error);
    g_free(uri);
    if (handle_->document == nullptr) {
        // Error codes have meaning only within their domain, so the domain is compared first. Both
        // the code and the message must be taken before g_clear_error frees them.
        const bool locked = error != nullptr && error->domain == POPPLER_ERROR &&
                            error->code == POPPLER_ERROR_ENCRYPTED;
        const std::string reason = error != nullptr && error->message ? error->message : "";
        g_clear_error(&error);
        if (locked) throw ImageError("encrypted PDF (it needs a password): not read");
        throw ImageError("corrupt PDF (cannot read it" + (reason.empty() ? "" : ": " + reason) +
                         ")");
    }
}

// Defaulted here, where Handle is a complete type, so that destroying handle_ can release the
// document.
PdfDocument::~PdfDocument() = default;

std::int32_t PdfDocument::pages() const { return poppler_document_get_n_pages(handle_->document); }

// The page index counts from 0 while messages count from 1: index 0 is reported as "page 1".
Image PdfDocument::render(std::int32_t page, double dpi, const ReadLimits& limits) {
    const std::string where = "page " + std::to_string(page + 1);
    const std::unique_ptr<PopplerPage, Unref> handle(
        poppler_document_get_page(handle_->document, page));
    if (!handle) throw ImageError("corrupt PDF (" + where + ": cannot read it)");
    double width = 0;
    double height = 0;
    poppler_page_get_size(handle.get(), &width, &height);
    // Page sizes are in points, 72 to the inch: 612 by 792 at 300 dpi gives 2550 by 3300 pixels.
    const double scale = dpi / 72.0;
    const double cols_f = std::rint(width * scale);
    const double rows_f = std::rint(height * scale);
    // Written as a negated conjunction so that NaN fails too. The upper bound keeps the casts
    // below within range, int included.
    if (!(cols_f >= 1 && rows_f >= 1 && cols_f < 1e9 && rows_f < 1e9)) {
        throw ImageError("corrupt PDF (" + where + ": no usable page size)");
    }
    const auto cols = static_cast<std::int64_t>(cols_f);
    const auto rows = static_cast<std::int64_t>(rows_f);
    // Comes before the surface and the output pixels are allocated, so a refused page costs
    // neither.
    check_page_limits(rows, cols, memory(rows, cols), limits);
    const std::unique_ptr<cairo_surface_t, SurfaceFree> surface(cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, static_cast<int>(cols), static_cast<int>(rows)));
    // cairo returns an error surface rather than null, so the status has to be asked.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        throw ImageError("PDF " + where + ": cannot make its drawing surface (out of memory)");
    }
    {
        const std::unique_ptr<cairo_t, CairoFree> cr(cairo_create(surface.get()));
        cairo_set_source_rgb(cr.get(), 1, 1, 1);
        cairo_paint(cr.get());
        // Poppler draws in points, so the scale must be set before rendering; the white fill
        // covers the whole surface either way.
        cairo_scale(cr.get(), scale, scale);
        poppler_page_render(handle.get(), cr.get());
        // A cairo context keeps its first error, so this one check covers all the drawing calls
        // above.
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
            throw ImageError("corrupt PDF (" + where + ": cannot render it)");
        }
    }
    // Pending drawing must reach the memory before the pixels are read directly.
    cairo_surface_flush(surface.get());
    Image out;
    out.rows = static_cast<std::int32_t>(rows);
    out.cols = static_cast<std::int32_t>(cols);
    out.channels = 3;
    out.pixels.resize(static_cast<std::size_t>(rows * cols * 3));
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    // Opaque ARGB32 words in native order: the painted background leaves no alpha below 255.
    for (std::int64_t y = 0; y < rows; ++y) {
        // Rows are stepped by cairo's stride, in bytes, which need not be assumed equal to the
        // row's pixel bytes.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        unsigned char* to = out.pixels.data() + y * cols * 3;
        for (std::int64_t x = 0; x < cols; ++x) {
            const std::uint32_t p = row[x];
            // Shifting the whole word works in either byte order: 0xFF204060 gives 0x20, 0x40,
            // 0x60. Cairo premultiplies by alpha, which changes nothing at 255.
            to[x * 3] = static_cast<unsigned char>(p >> 16);
            to[x * 3 + 1] = static_cast<unsigned char>(p >> 8);
            to[x * 3 + 2] = static_cast<unsigned char>(p);
        }
    }
    return out;
}

}  // namespace velmora::cli
