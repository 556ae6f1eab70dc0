// PNG files written through libpng: 8-bit gray or RGB.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "image.h"

namespace velmora::cli {
namespace {

// libpng reports errors through a callback that must not return: it records the text and jumps
// back to the setjmp of the phase that is running. Only plain data lives across those jumps.
struct ErrorSlot {
    std::jmp_buf jump;
    char message[200];
};

[[noreturn]] void on_error(png_structp png, png_const_charp text) {
    auto* slot = static_cast<ErrorSlot*>(png_get_error_ptr(png));
    std::snprintf(slot->message, sizeof slot->message, "%s", text);
    std::longjmp(slot->jump, 1);
}

void on_warning(png_structp, png_const_charp) {}  // warnings (odd chunks) do not stop a read

struct WriteHandles {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~WriteHandles() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

bool write_all(WriteHandles& h, ErrorSlot& slot, std::FILE* file, const Image& image,
               png_bytep* row_pointers, int level) {
    if (setjmp(slot.jump)) return false;
    png_init_io(h.png, file);
    png_set_compression_level(h.png, level);
    // At the fast levels the row filters cost more time than they save bytes.
    if (level <= 2) png_set_filter(h.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(h.png, h.info, static_cast<png_uint_32>(image.cols),
                 static_cast<png_uint_32>(image.rows), 8,
                 image.channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(h.png, h.info);
    png_write_image(h.png, row_pointers);
    png_write_end(h.png, nullptr);
    return true;
}

std::vector<png_bytep> row_pointers_of(const Image& image) {
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.rows));
    const std::size_t stride = static_cast<std::size_t>(image.cols) * image.channels;
    // libpng's writer takes non-const rows but only reads them.
    auto* base = const_cast<unsigned char*>(image.pixels.data());
    for (std::size_t r = 0; r < rows.size(); ++r) rows[r] = base + r * stride;
    return rows;
}

}  // namespace

void write_png(std::FILE* file, const Image& image, int level) {
    ErrorSlot slot{};
    WriteHandles h;
    h.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &slot, on_error, on_warning);
    if (h.png) h.info = png_create_info_struct(h.png);
    if (!h.png || !h.info) throw ImageError("out of memory writing PNG");
    std::vector<png_bytep> rows = row_pointers_of(image);
    if (!write_all(h, slot, file, image, rows.data(), level)) {
        throw ImageError(std::string("cannot write PNG: ") + slot.message);
    }
}

}  // namespace velmora::cli
