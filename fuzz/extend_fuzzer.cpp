// Fuzz target for extend and try_extend: sizes, the new size, stride, fill and pixels come from
// the input; the result is checked pixel by pixel against the enlargement's definition.
//
// Input: the pixel bytes (repeated to fill the image), then 7 bytes: cols, rows, added cols,
// added rows, bytes_per_pixel (each int8; the new size is the old one plus the added amount,
// smaller when negative), fill_white, flags (bit 0: cols * 2^16, bit 1: rows * 2^16, bit 2:
// new cols = added cols * 2^16, bit 3: new rows = added rows * 2^16, bit 4:
// bytes_per_pixel * 2^24).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "fuzz_support.h"
#include "velmora_ocr_core.h"

namespace {

using namespace velmora::fuzz;

struct Request {
    std::int32_t cols, rows, new_cols, new_rows, bpp;
    std::uint8_t fill_white;
};

// Every byte of the block: the kept pixels unchanged, the added ones the fill byte, zero in the
// bytes that hold no pixel value (bytes 3 and on of a pixel, a gray block's last two thirds).
void check_block(const Request& q, const unsigned char* in, const unsigned char* out) {
    FUZZ_CHECK(out != nullptr);
    const std::int64_t size = block_bytes(q.new_rows, q.new_cols, q.bpp);
    if (size > 0) {
        // The block really is that large (a shorter one is a heap overflow under ASan).
        volatile unsigned char last = out[size - 1];
        (void)last;
    }
    const unsigned char fill = q.fill_white ? 0xFF : 0x00;
    const int written = q.bpp == 1 ? 1 : 3;
    for (std::int64_t r = 0; r < q.new_rows; ++r) {
        for (std::int64_t c = 0; c < q.new_cols; ++c) {
            const unsigned char* px = out + (r * q.new_cols + c) * q.bpp;
            const bool kept = r < q.rows && c < q.cols;
            const unsigned char* orig = kept ? in + (r * q.cols + c) * q.bpp : nullptr;
            for (int b = 0; b < written; ++b) FUZZ_CHECK(px[b] == (kept ? orig[b] : fill));
            for (int b = written; b < q.bpp; ++b) FUZZ_CHECK(px[b] == 0);
        }
    }
    if (q.bpp == 1) {
        for (std::int64_t i = std::int64_t{q.new_rows} * q.new_cols; i < size; ++i) {
            FUZZ_CHECK(out[i] == 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input in(data, size, 7);
    if (!in.valid()) return 0;
    CapturedStdout& out = captured_stdout();
    out.clear();
    const std::uint8_t flags = in.byte(6);
    Request q;
    q.cols = scaled(in.int8(0), flags & 1);
    q.rows = scaled(in.int8(1), flags & 2);
    q.new_cols = (flags & 4) ? in.int8(2) * 65536 : q.cols + in.int8(2);
    q.new_rows = (flags & 8) ? in.int8(3) * 65536 : q.rows + in.int8(3);
    q.bpp = (flags & 16) ? in.int8(4) * (1 << 24) : in.int8(4);
    q.fill_white = in.byte(5);

    const bool refused = !valid_stride(q.bpp) || q.cols < 0 || q.rows < 0 || q.new_cols < 0 ||
                         q.new_rows < 0 || block_bytes(q.rows, q.cols, q.bpp) >= limit_bytes ||
                         block_bytes(q.new_rows, q.new_cols, q.bpp) >= limit_bytes;
    unsigned char* const sentinel = reinterpret_cast<unsigned char*>(&out);
    if (refused) {
        // Turned down before any byte is read, allocated or printed: no buffer at all.
        unsigned char* result = sentinel;
        FUZZ_CHECK(try_extend(nullptr, q.cols, q.rows, q.new_cols, q.new_rows, q.bpp, q.fill_white,
                              &result) == VELMORA_STATUS_INVALID_ARGUMENT);
        FUZZ_CHECK(result == sentinel);
        bool thrown = false;
        try {
            extend(nullptr, q.cols, q.rows, q.new_cols, q.new_rows, q.bpp, q.fill_white);
        } catch (const std::invalid_argument&) {
            thrown = true;
        }
        FUZZ_CHECK(thrown && out.equals(""));
        return 0;
    }
    const std::int64_t bytes = std::int64_t{q.rows} * q.cols * q.bpp;
    if (bytes > max_fuzz_bytes || block_bytes(q.new_rows, q.new_cols, q.bpp) > max_fuzz_bytes) {
        return 0;
    }
    const std::vector<unsigned char> pixels = in.pixels(bytes);
    const unsigned char* image = pixels.empty() ? nullptr : pixels.data();
    const bool smaller = q.new_rows < q.rows || q.new_cols < q.cols;

    unsigned char* result = sentinel;
    const std::int32_t status =
        try_extend(image, q.cols, q.rows, q.new_cols, q.new_rows, q.bpp, q.fill_white, &result);
    FUZZ_CHECK(out.equals(""));  // the status form never prints
    if (smaller) {
        FUZZ_CHECK(status == VELMORA_STATUS_INVALID_ARGUMENT && result == sentinel);
    } else {
        FUZZ_CHECK(status == VELMORA_STATUS_OK && result != sentinel);
        check_block(q, image, result);
    }

    // The throwing form: the same pixels, or "error" and the exception for a smaller size.
    unsigned char* thrown_result = nullptr;
    bool thrown = false;
    try {
        thrown_result = extend(image, q.cols, q.rows, q.new_cols, q.new_rows, q.bpp, q.fill_white);
    } catch (const std::invalid_argument& e) {
        thrown = std::strcmp(e.what(), "Width or height less then origin.") == 0;
    }
    FUZZ_CHECK(thrown == smaller);
    FUZZ_CHECK(out.equals(smaller ? "error\n" : ""));
    if (!smaller) {
        check_block(q, image, thrown_result);
        release_block(thrown_result);
        release_block(result);
    }
    return 0;
}
