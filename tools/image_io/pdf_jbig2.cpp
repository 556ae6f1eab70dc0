// JBIG2 data of a PDF image decoded through jbig2dec: the image's embedded stream, with the
// global segments it refers to, read as one page of 1-bit pixels (1 is black).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "image.h"

// Last: jbig2.h uses size_t and the fixed-width types without including their headers, and its
// macros upset the standard library's headers included after it.
#include <jbig2.h>

namespace velmora::cli {
namespace {

// jbig2dec reports through a callback; only whether a fatal error occurred matters here.
void note_error(void* failed, const char*, Jbig2Severity severity, uint32_t) {
    if (severity == JBIG2_SEVERITY_FATAL) *static_cast<bool*>(failed) = true;
}

struct ContextFree {
    void operator()(Jbig2Ctx* context) const { jbig2_ctx_free(context); }
};
using Context = std::unique_ptr<Jbig2Ctx, ContextFree>;

struct GlobalsFree {
    void operator()(Jbig2GlobalCtx* globals) const { jbig2_global_ctx_free(globals); }
};
using Globals = std::unique_ptr<Jbig2GlobalCtx, GlobalsFree>;

// The page a context decoded, given back to it when done.
struct PageRelease {
    Jbig2Ctx* context;
    void operator()(Jbig2Image* page) const { jbig2_release_page(context, page); }
};

const unsigned char* bytes(const std::string& data) {
    return reinterpret_cast<const unsigned char*>(data.data());
}

}  // namespace

Image decode_jbig2(const std::string& data, const std::string& global_data, std::int32_t rows,
                   std::int32_t cols) {
    bool failed = false;
    Globals globals;
    if (!global_data.empty()) {
        Jbig2Ctx* reader =
            jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, nullptr, note_error, &failed);
        if (reader == nullptr) throw std::bad_alloc();
        if (jbig2_data_in(reader, bytes(global_data), global_data.size()) < 0 || failed) {
            jbig2_ctx_free(reader);
            throw ImageError("corrupt PDF (JBIG2 global segments: damaged data)");
        }
        // The global context takes over the reader.
        globals.reset(jbig2_make_global_ctx(reader));
        if (!globals) throw std::bad_alloc();
    }
    const Context context(
        jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, globals.get(), note_error, &failed));
    if (!context) throw std::bad_alloc();
    if (jbig2_data_in(context.get(), bytes(data), data.size()) < 0 || failed) {
        throw ImageError("corrupt PDF (JBIG2 image data: damaged)");
    }
    jbig2_complete_page(context.get());
    const std::unique_ptr<Jbig2Image, PageRelease> page(jbig2_page_out(context.get()),
                                                        PageRelease{context.get()});
    if (!page || failed) throw ImageError("corrupt PDF (JBIG2 image data: damaged)");
    if (static_cast<std::int64_t>(page->width) != cols ||
        static_cast<std::int64_t>(page->height) != rows) {
        throw ImageError("corrupt PDF (JBIG2 page size differs from the image's)");
    }
    // 255 where a bit is 0 (white), 0 where it is 1 (black).
    Image image = make_image(rows, cols, 1);
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::uint8_t* line = page->data + static_cast<std::size_t>(r) * page->stride;
        unsigned char* out = &image.pixels[static_cast<std::size_t>(r) * cols];
        for (std::int32_t c = 0; c < cols; ++c) {
            out[c] = (line[c >> 3] >> (7 - (c & 7))) & 1 ? 0 : 255;
        }
    }
    return image;
}

}  // namespace velmora::cli
