// PNG files through libpng: any bit depth, palette or alpha in, 8-bit gray or RGB out.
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

struct ReadHandles {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadHandles() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct Header {
    png_uint_32 rows;
    png_uint_32 cols;
    int channels;
};

// Reads the header and sets up the transforms to 8-bit gray or RGB without alpha.
bool read_header(ReadHandles& h, ErrorSlot& slot, std::FILE* file, Header& out) {
    if (setjmp(slot.jump)) return false;
    png_init_io(h.png, file);
    // Width and height are checked by the image size limit instead of libpng's own.
    png_set_user_limits(h.png, 0x7fffffff, 0x7fffffff);
    png_read_info(h.png, h.info);
    const int color = png_get_color_type(h.png, h.info);
    if (png_get_bit_depth(h.png, h.info) == 16) png_set_strip_16(h.png);
    if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(h.png);
    if (color == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(h.png);
    const bool has_alpha =
        (color & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(h.png, h.info, PNG_INFO_tRNS) != 0;
    if (has_alpha) {
        // Transparent parts become white paper.
        png_color_16 white{};
        white.red = white.green = white.blue = white.gray = 255;
        if (png_get_valid(h.png, h.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(h.png);
        png_set_background(h.png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
    }
    png_set_interlace_handling(h.png);
    png_read_update_info(h.png, h.info);
    out.rows = png_get_image_height(h.png, h.info);
    out.cols = png_get_image_width(h.png, h.info);
    out.channels = png_get_channels(h.png, h.info);
    return true;
}

bool read_rows(ReadHandles& h, ErrorSlot& slot, png_bytep* row_pointers) {
    if (setjmp(slot.jump)) return false;
    png_read_image(h.png, row_pointers);
    png_read_end(h.png, nullptr);
    return true;
}

struct WriteHandles {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~WriteHandles() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

bool write_all(WriteHandles& h, ErrorSlot& slot, std::FILE* file, const Image& image,
               png_bytep* row_pointers) {
    if (setjmp(slot.jump)) return false;
    png_init_io(h.png, file);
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

Image read_png(std::FILE* file) {
    ErrorSlot slot{};
    ReadHandles h;
    h.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &slot, on_error, on_warning);
    if (h.png) h.info = png_create_info_struct(h.png);
    if (!h.png || !h.info) throw ImageError("out of memory reading PNG");
    Header header{};
    if (!read_header(h, slot, file, header)) {
        throw ImageError(std::string("corrupt PNG: ") + slot.message);
    }
    if (header.channels != 1 && header.channels != 3) {
        throw ImageError("unsupported PNG layout (" + std::to_string(header.channels) +
                         " channels after conversion)");
    }
    Image image = make_image(header.rows, header.cols, header.channels);
    std::vector<png_bytep> rows = row_pointers_of(image);
    if (!read_rows(h, slot, rows.data())) {
        throw ImageError(std::string("corrupt PNG: ") + slot.message);
    }
    return image;
}

void write_png(std::FILE* file, const Image& image) {
    ErrorSlot slot{};
    WriteHandles h;
    h.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &slot, on_error, on_warning);
    if (h.png) h.info = png_create_info_struct(h.png);
    if (!h.png || !h.info) throw ImageError("out of memory writing PNG");
    std::vector<png_bytep> rows = row_pointers_of(image);
    if (!write_all(h, slot, file, image, rows.data())) {
        throw ImageError(std::string("cannot write PNG: ") + slot.message);
    }
}

}  // namespace velmora::cli
