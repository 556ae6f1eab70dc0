// Fuzz target for detect_defects, try_detect_defects and try_analyze: mode, sizes, stride and
// pixels come from the input; the records are checked against the detectors' own invariants, and
// try_analyze, with settings drawn from the first pixel bytes, against the reference composition.
//
// Input: the pixel bytes (repeated to fill the image), then 6 bytes: mode (int16, little
// endian), rows, cols, bytes_per_pixel (each int8), flags (bit 0: rows * 2^16, bit 1:
// cols * 2^16, bit 2: bytes_per_pixel * 2^24).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "boundary/detect_buffer.h"
#include "fuzz_support.h"
#include "velmora_ocr_core.h"

namespace {

using namespace velmora::fuzz;

struct Image {
    const unsigned char* data;
    std::int32_t rows, cols, bpp;

    int gray(std::int64_t r, std::int64_t c) const {
        const unsigned char* p = data + (r * cols + c) * bpp;
        return bpp == 1 ? p[0] : (p[0] + p[1] + p[2]) / 3;
    }
};

std::vector<DefectRecord> run_try(std::int32_t mode, const Image& im) {
    DefectRecord* block = nullptr;
    std::int32_t count = -1;
    FUZZ_CHECK(try_detect_defects(mode, im.data, im.rows, im.cols, im.bpp, &block, &count) ==
               VELMORA_STATUS_OK);
    FUZZ_CHECK(block != nullptr && count >= 0);
    std::vector<DefectRecord> records(block, block + count);
    release_block(block);
    return records;
}

// A region record: a union of grid blocks of the given size, inside the image.
void check_region(const DefectRecord& d, const Image& im, std::int32_t block) {
    FUZZ_CHECK(d.x >= 0 && d.y >= 0 && d.width > 0 && d.height > 0);
    FUZZ_CHECK(d.x % block == 0 && d.y % block == 0);
    FUZZ_CHECK(d.width % block == 0 && d.height % block == 0);
    FUZZ_CHECK(std::int64_t{d.x} + d.width <= im.cols - 1);
    FUZZ_CHECK(std::int64_t{d.y} + d.height <= im.rows - 1);
}

void check_records(std::int32_t mode, const Image& im, const std::vector<DefectRecord>& records) {
    const bool all = mode > 100;
    if (!all && (mode < 1 || mode > 4)) FUZZ_CHECK(records.empty());
    int blur_records = 0;
    std::int32_t previous_kind = 0;
    for (const DefectRecord& d : records) {
        FUZZ_CHECK(d.kind >= 1 && d.kind <= 4);
        FUZZ_CHECK(all || d.kind == mode);
        FUZZ_CHECK(d.kind >= previous_kind);  // grouped in running order
        previous_kind = d.kind;
        switch (d.kind) {
            case VELMORA_DEFECT_IMPULSE_NOISE: {
                // The 3 x 3 square around an extreme interior pixel.
                FUZZ_CHECK(d.width == 2 && d.height == 2);
                FUZZ_CHECK(d.x >= 0 && d.y >= 0);
                FUZZ_CHECK(d.x + 2 <= im.cols - 1 && d.y + 2 <= im.rows - 1);
                const int v = im.gray(d.y + 1, d.x + 1);
                FUZZ_CHECK(v < 30 || v > 225);
                break;
            }
            case VELMORA_DEFECT_DARK_REGION:
                check_region(d, im, 20);
                break;
            case VELMORA_DEFECT_BLUR:
                ++blur_records;
                FUZZ_CHECK(d.x == 0 && d.y == 0 && d.width == im.cols && d.height == im.rows);
                break;
            case VELMORA_DEFECT_BRIGHT_REGION:
                check_region(d, im, 10);
                break;
        }
    }
    FUZZ_CHECK(blur_records <= 1);
}

// Settings from eight bytes: every threshold over its whole range, small block sides, a few
// blur thresholds; the last byte's low bit spoils one field so that the refusal is checked too.
VelmoraSettings settings_from(const unsigned char* b) {
    VelmoraSettings s;
    velmora_default_settings(&s);
    const float blur[] = {150.0f, 0.0f,
                          1.0e4f, std::numeric_limits<float>::infinity(),
                          -1.0f,  static_cast<float>(b[0]) * 10.0f,
                          150.0f, 1.0f};
    s.blur_threshold = blur[b[0] % 8];
    s.impulse_low = b[1] + (b[2] & 1);
    s.impulse_high = b[2] - 1;
    s.dark_threshold = b[3] + (b[4] & 1);
    s.bright_threshold = b[4] + (b[3] & 1);
    s.dark_block = 1 + b[5] % 40;
    s.bright_block = 1 + b[6] % 40;
    if (b[7] & 1) {
        switch (b[7] / 2 % 4) {
            case 0:
                s.dark_block = 0;
                break;
            case 1:
                s.impulse_high = 256;
                break;
            case 2:
                s.blur_threshold = std::numeric_limits<float>::quiet_NaN();
                break;
            default:
                s.size = VELMORA_SETTINGS_SIZE_V1 - 4;
                break;
        }
    }
    return s;
}

std::uint32_t bits_of(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// try_analyze against the reference composition with the same settings: records byte for
// byte, every score, the variance bit for bit.
void check_analysis(std::int32_t mode, const Image& im, const std::vector<unsigned char>& pixels) {
    if (pixels.size() < 8) return;
    const VelmoraSettings settings = settings_from(pixels.data());
    DefectRecord* block = nullptr;
    std::int32_t count = -1;
    VelmoraScores scores;
    scores.size = sizeof scores;
    const std::int32_t status =
        try_analyze(mode, im.data, im.rows, im.cols, im.bpp, &settings, &block, &count, &scores);
    if (pixels[7] & 1) {
        FUZZ_CHECK(status == VELMORA_STATUS_INVALID_ARGUMENT && block == nullptr && count == -1);
        return;
    }
    FUZZ_CHECK(status == VELMORA_STATUS_OK && block != nullptr && count >= 0);
    velmora::DetectSettings chosen;
    chosen.blur_threshold = settings.blur_threshold;
    chosen.impulse_low = settings.impulse_low;
    chosen.impulse_high = settings.impulse_high;
    chosen.dark_threshold = settings.dark_threshold;
    chosen.dark_block = settings.dark_block;
    chosen.bright_threshold = settings.bright_threshold;
    chosen.bright_block = settings.bright_block;
    const velmora::Analysis reference =
        velmora::analyze_buffer_reference(mode, im.data, im.rows, im.cols, im.bpp, chosen);
    FUZZ_CHECK(static_cast<std::size_t>(count) == reference.block.count);
    FUZZ_CHECK(count == 0 || std::memcmp(block, reference.block.bytes.get(),
                                         reference.block.count * sizeof(DefectRecord)) == 0);
    release_block(block);
    FUZZ_CHECK(bits_of(scores.blur_variance) == bits_of(reference.scores.blur_variance));
    FUZZ_CHECK(scores.impulse_count == reference.scores.impulse_count);
    FUZZ_CHECK(scores.dark_blocks == reference.scores.dark_blocks);
    FUZZ_CHECK(scores.bright_blocks == reference.scores.bright_blocks);
    FUZZ_CHECK(scores.dark_pixels == reference.scores.dark_pixels);
    FUZZ_CHECK(scores.bright_pixels == reference.scores.bright_pixels);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input in(data, size, 6);
    if (!in.valid()) return 0;
    CapturedStdout& out = captured_stdout();
    out.clear();
    const std::int32_t mode = in.int16(0);
    const std::uint8_t flags = in.byte(5);
    const std::int32_t rows = scaled(in.int8(2), flags & 1);
    const std::int32_t cols = scaled(in.int8(3), flags & 2);
    const std::int32_t bpp = (flags & 4) ? in.int8(4) * (1 << 24) : in.int8(4);

    const bool refused =
        !valid_stride(bpp) || rows < 0 || cols < 0 || block_bytes(rows, cols, bpp) >= limit_bytes;
    if (refused) {
        // Turned down before any byte is read: no buffer at all.
        DefectRecord* block = reinterpret_cast<DefectRecord*>(&out);
        std::int32_t count = -99;
        FUZZ_CHECK(try_detect_defects(mode, nullptr, rows, cols, bpp, &block, &count) ==
                   VELMORA_STATUS_INVALID_ARGUMENT);
        FUZZ_CHECK(block == reinterpret_cast<DefectRecord*>(&out) && count == -99);
        bool thrown = false;
        try {
            detect_defects(mode, nullptr, rows, cols, bpp, &count);
        } catch (const std::invalid_argument&) {
            thrown = true;
        }
        FUZZ_CHECK(thrown && count == -99);
        FUZZ_CHECK(out.equals(""));
        return 0;
    }
    const std::int64_t bytes = std::int64_t{rows} * cols * bpp;
    if (bytes > max_fuzz_bytes) return 0;

    const std::vector<unsigned char> pixels = in.pixels(bytes);
    const Image im{pixels.empty() ? nullptr : pixels.data(), rows, cols, bpp};
    const std::vector<DefectRecord> records = run_try(mode, im);
    check_records(mode, im, records);

    // The throwing form gives the same records.
    std::int32_t count = -1;
    DefectRecord* block = detect_defects(mode, im.data, rows, cols, bpp, &count);
    FUZZ_CHECK(block != nullptr && static_cast<std::size_t>(count) == records.size());
    FUZZ_CHECK(count == 0 ||
               std::memcmp(block, records.data(), records.size() * sizeof(DefectRecord)) == 0);
    release_block(block);

    // A mode above 100 is the four detectors one after another.
    if (mode > 100) {
        std::vector<DefectRecord> joined;
        for (std::int32_t alone = 1; alone <= 4; ++alone) {
            const std::vector<DefectRecord> part = run_try(alone, im);
            joined.insert(joined.end(), part.begin(), part.end());
        }
        FUZZ_CHECK(joined.size() == records.size());
        FUZZ_CHECK(joined.empty() || std::memcmp(joined.data(), records.data(),
                                                 joined.size() * sizeof(DefectRecord)) == 0);
    }
    check_analysis(mode, im, pixels);
    FUZZ_CHECK(out.equals(""));  // detection never prints
    return 0;
}
