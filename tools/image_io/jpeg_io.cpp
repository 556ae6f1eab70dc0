// JPEG files written through libjpeg: gray or RGB.
#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include "image.h"

namespace velmora::cli {
namespace {

// libjpeg's fatal errors jump back to the setjmp of the running phase; the text is kept here.
// A warning that the data ended early marks the file as truncated.
struct ErrorSlot {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool truncated;
};

[[noreturn]] void on_error(j_common_ptr info) {
    auto* slot = reinterpret_cast<ErrorSlot*>(info->err);
    info->err->format_message(info, slot->message);
    std::longjmp(slot->jump, 1);
}

void on_message(j_common_ptr info, int level) {
    // Level -1 is a warning about the data; premature end means a truncated file.
    if (level == -1 && info->err->msg_code == JWRN_JPEG_EOF) {
        reinterpret_cast<ErrorSlot*>(info->err)->truncated = true;
    }
}

void attach(ErrorSlot& slot, jpeg_common_struct& info) {
    info.err = jpeg_std_error(&slot.manager);
    slot.manager.error_exit = on_error;
    slot.manager.emit_message = on_message;
}

struct Encoder {
    jpeg_compress_struct info{};
    bool created = false;
    ~Encoder() {
        if (created) jpeg_destroy_compress(&info);
    }
};

bool write_all(Encoder& e, ErrorSlot& slot, std::FILE* file, const Image& image, int quality) {
    if (setjmp(slot.jump)) return false;
    jpeg_create_compress(&e.info);
    e.created = true;
    jpeg_stdio_dest(&e.info, file);
    e.info.image_width = static_cast<JDIMENSION>(image.cols);
    e.info.image_height = static_cast<JDIMENSION>(image.rows);
    e.info.input_components = image.channels;
    e.info.in_color_space = image.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&e.info);
    jpeg_set_quality(&e.info, quality, TRUE);
    jpeg_start_compress(&e.info, TRUE);
    const std::size_t stride = static_cast<std::size_t>(image.cols) * image.channels;
    // libjpeg takes non-const rows but only reads them.
    auto* base = const_cast<unsigned char*>(image.pixels.data());
    while (e.info.next_scanline < e.info.image_height) {
        JSAMPROW row = base + e.info.next_scanline * stride;
        jpeg_write_scanlines(&e.info, &row, 1);
    }
    jpeg_finish_compress(&e.info);
    return true;
}

}  // namespace

void write_jpeg(std::FILE* file, const Image& image, int quality) {
    ErrorSlot slot{};
    Encoder e;
    attach(slot, *reinterpret_cast<jpeg_common_struct*>(&e.info));
    if (!write_all(e, slot, file, image, quality)) {
        throw ImageError(std::string("cannot write JPEG: ") + slot.message);
    }
}

}  // namespace velmora::cli
