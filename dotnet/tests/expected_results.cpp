// Writes the C interface's results for the fixtures and for random images to a file, which the
// binding's tests replay through Velmora.OcrCore and compare field for field.
//
// File: little-endian int32 values; first the structs' layout and the default settings (kind 4),
// then per case its kind (1 detection, 2 enlargement, 3 analysis), name, rows, cols, bytes per
// pixel and pixels, then the arguments and the C results.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "defect_page.h"
#include "velmora_ocr_core.h"
#ifdef VELMORA_SAMPLES_DIR
#include "image.h"
#endif

namespace {

// Values go out in the host's own byte order with no padding or tags, so a reader must consume
// them in exactly the order written. The struct only borrows the file: main opens and closes it.
struct Writer {
    std::FILE* file;
    void i32(std::int32_t v) { std::fwrite(&v, sizeof v, 1, file); }
    // An int32 length comes first, then the raw bytes. An empty vector leaves just the length 0,
    // and the five letters of "glare" take 4 + 5 = 9 bytes.
    void bytes(const std::vector<unsigned char>& b) {
        i32(static_cast<std::int32_t>(b.size()));
        if (!b.empty()) std::fwrite(b.data(), 1, b.size(), file);
    }
    void text(const std::string& s) { bytes(std::vector<unsigned char>(s.begin(), s.end())); }
    void i64(std::int64_t v) { std::fwrite(&v, sizeof v, 1, file); }
    // Copies the bit pattern instead of converting the value, so NaN, infinity and the last bit of
    // a fraction survive; 1.5f is stored as 0x3FC00000.
    void f32(float v) {
        std::int32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        i32(bits);
    }
};

// pixels holds rows * cols * bpp bytes, row after row without padding. It is empty when rows or
// cols is 0, and the library calls then get whatever data() returns for an empty vector.
struct Image {
    std::string name;
    std::int32_t rows, cols, bpp;
    std::vector<unsigned char> pixels;
};

// The common head of kinds 1 to 3. Each caller appends its own arguments and results directly
// after it.
void write_image(Writer& out, std::int32_t kind, const Image& image) {
    out.i32(kind);
    out.text(image.name);
    out.i32(image.rows);
    out.i32(image.cols);
    out.i32(image.bpp);
    out.bytes(image.pixels);
}

void write_records(Writer& out, std::int32_t status, const DefectRecord* records,
                   std::int32_t count) {
    // After a failure the count is written as 0 and records is never read, whatever the call left
    // in them. The reader still finds a count followed by five int32 values per record.
    if (status != VELMORA_STATUS_OK) count = 0;
    out.i32(count);
    for (std::int32_t i = 0; i < count; ++i) {
        out.i32(records[i].x);
        out.i32(records[i].y);
        out.i32(records[i].width);
        out.i32(records[i].height);
        out.i32(records[i].kind);
    }
}

// The mode is written before the status although the call has already run, which keeps the file's
// order of arguments first, results second. records starts as null, so the release at the end
// never sees an uninitialized pointer.
void write_detection(Writer& out, const Image& image, std::int32_t mode) {
    write_image(out, 1, image);
    DefectRecord* records = nullptr;
    std::int32_t count = 0;
    const std::int32_t status = try_detect_defects(mode, image.pixels.data(), image.rows,
                                                   image.cols, image.bpp, &records, &count);
    out.i32(mode);
    out.i32(status);
    write_records(out, status, records, count);
    release_block(records);
}

// settings null: the library's defaults.
void write_analysis(Writer& out, const Image& image, std::int32_t mode,
                    const VelmoraSettings* settings) {
    write_image(out, 3, image);
    out.i32(mode);
    // Tells the reader whether the seven settings fields follow. The size field is not among them,
    // so a replay has to supply its own.
    out.i32(settings ? 1 : 0);
    if (settings) {
        out.f32(settings->blur_threshold);
        out.i32(settings->impulse_low);
        out.i32(settings->impulse_high);
        out.i32(settings->dark_threshold);
        out.i32(settings->dark_block);
        out.i32(settings->bright_threshold);
        out.i32(settings->bright_block);
    }
    DefectRecord* records = nullptr;
    std::int32_t count = 0;
    VelmoraScores scores;
    // The scores are written whatever the status, so they must hold defined values even if the
    // call fails without touching them.
    std::memset(&scores, 0, sizeof scores);
    // Has to be set after the memset and before the call: it tells the callee how large a struct
    // it may fill.
    scores.size = sizeof scores;
    const std::int32_t status = try_analyze(mode, image.pixels.data(), image.rows, image.cols,
                                            image.bpp, settings, &records, &count, &scores);
    out.i32(status);
    write_records(out, status, records, count);
    out.f32(scores.blur_variance);
    out.i32(scores.impulse_count);
    out.i32(scores.dark_blocks);
    out.i32(scores.bright_blocks);
    out.i64(scores.dark_pixels);
    out.i64(scores.bright_pixels);
    release_block(records);
}

// Sizes and field offsets of the records and structs, and the default settings, by name.
void write_layout(Writer& out) {
    // Offsets and sizes are paired with names so that a mismatch can be reported by field. The
    // values are int64 for all entries, floats included, which keeps one entry format.
    std::vector<std::pair<std::string, std::int64_t>> entries = {
        {"DefectRecord", sizeof(DefectRecord)},
        {"DefectRecord.x", offsetof(DefectRecord, x)},
        {"DefectRecord.y", offsetof(DefectRecord, y)},
        {"DefectRecord.width", offsetof(DefectRecord, width)},
        {"DefectRecord.height", offsetof(DefectRecord, height)},
        {"DefectRecord.kind", offsetof(DefectRecord, kind)},
        {"VelmoraSettings", sizeof(VelmoraSettings)},
        {"VelmoraSettings.size", offsetof(VelmoraSettings, size)},
        {"VelmoraSettings.blur_threshold", offsetof(VelmoraSettings, blur_threshold)},
        {"VelmoraSettings.impulse_low", offsetof(VelmoraSettings, impulse_low)},
        {"VelmoraSettings.impulse_high", offsetof(VelmoraSettings, impulse_high)},
        {"VelmoraSettings.dark_threshold", offsetof(VelmoraSettings, dark_threshold)},
        {"VelmoraSettings.dark_block", offsetof(VelmoraSettings, dark_block)},
        {"VelmoraSettings.bright_threshold", offsetof(VelmoraSettings, bright_threshold)},
        {"VelmoraSettings.bright_block", offsetof(VelmoraSettings, bright_block)},
        {"VelmoraScores", sizeof(VelmoraScores)},
        {"VelmoraScores.size", offsetof(VelmoraScores, size)},
        {"VelmoraScores.blur_variance", offsetof(VelmoraScores, blur_variance)},
        {"VelmoraScores.impulse_count", offsetof(VelmoraScores, impulse_count)},
        {"VelmoraScores.dark_blocks", offsetof(VelmoraScores, dark_blocks)},
        {"VelmoraScores.bright_blocks", offsetof(VelmoraScores, bright_blocks)},
        {"VelmoraScores.dark_pixels", offsetof(VelmoraScores, dark_pixels)},
        {"VelmoraScores.bright_pixels", offsetof(VelmoraScores, bright_pixels)},
    };
    VelmoraSettings defaults;
    velmora_default_settings(&defaults);
    std::int32_t blur_bits;
    // The float default travels as its bit pattern widened to int64, so it can be compared
    // exactly; 150.0f, for instance, would appear as 1125515264.
    std::memcpy(&blur_bits, &defaults.blur_threshold, sizeof blur_bits);
    entries.insert(entries.end(), {{"default.size", defaults.size},
                                   {"default.blur_threshold", blur_bits},
                                   {"default.impulse_low", defaults.impulse_low},
                                   {"default.impulse_high", defaults.impulse_high},
                                   {"default.dark_threshold", defaults.dark_threshold},
                                   {"default.dark_block", defaults.dark_block},
                                   {"default.bright_threshold", defaults.bright_threshold},
                                   {"default.bright_block", defaults.bright_block}});
    out.i32(4);
    out.i32(static_cast<std::int32_t>(entries.size()));
    for (const auto& entry : entries) {
        out.text(entry.first);
        out.i64(entry.second);
    }
}

// Settings drawn at and around the edges of their ranges; with refused values allowed, each
// field is out of range one time in eight.
VelmoraSettings random_settings(std::mt19937& random, bool refused_allowed) {
    // Takes one number from the generator to choose a value, plus one before it when refused
    // values are allowed. Changing how many are taken shifts every later random case.
    auto pick = [&](std::initializer_list<int> valid, std::initializer_list<int> refused) {
        if (refused_allowed && random() % 8 == 0) {
            return refused.begin()[random() % refused.size()];
        }
        return valid.begin()[random() % valid.size()];
    };
    VelmoraSettings settings;
    // Starts from the library's defaults because size is not assigned below.
    velmora_default_settings(&settings);
    static const float blur[] = {150.0f, 0.0f, -1.0f, 1e-3f, 40.5f, 1e9f, INFINITY};
    // NaN is the one blur threshold drawn as a refused value; negative and infinite ones are in
    // the ordinary list. The 7 must match the length of blur.
    settings.blur_threshold = refused_allowed && random() % 8 == 0 ? NAN : blur[random() % 7];
    settings.impulse_low = pick({30, 0, 1, 128, 255, 256}, {257, -1});
    settings.impulse_high = pick({225, -1, 0, 128, 254, 255}, {256, -2});
    settings.dark_threshold = pick({50, 0, 1, 255, 256}, {257, -1});
    settings.dark_block = pick({20, 1, 2, 3, 7, 19, 21, 64, 200}, {0, -3});
    settings.bright_threshold = pick({251, 0, 1, 255, 256}, {257, -1});
    settings.bright_block = pick({10, 1, 2, 3, 7, 19, 20, 21, 64, 200}, {0, -3});
    return settings;
}

void write_enlargement(Writer& out, const Image& image, std::int32_t new_cols,
                       std::int32_t new_rows, bool white) {
    write_image(out, 2, image);
    unsigned char* block = nullptr;
    // try_extend takes columns before rows, the reverse of the detection and analysis calls.
    // Swapping them would go unnoticed by the compiler, since both are int32.
    const std::int32_t status = try_extend(image.pixels.data(), image.cols, image.rows, new_cols,
                                           new_rows, image.bpp, white ? 1 : 0, &block);
    out.i32(new_cols);
    out.i32(new_rows);
    out.i32(white ? 1 : 0);
    out.i32(status);
    // The block's first new_rows * new_cols * bpp bytes: the pixels of every layout.
    std::vector<unsigned char> result;
    if (status == VELMORA_STATUS_OK) {
        // Widening new_rows first makes the whole product size_t. The "one pixel" fixture grown to
        // 4 rows and 8 columns at 4 bytes gives 4 * 8 * 4 = 128 bytes. On failure the result stays
        // empty and block is not read.
        result.assign(block, block + static_cast<std::size_t>(new_rows) * new_cols * image.bpp);
    }
    out.bytes(result);
    release_block(block);
}

// Flat paper with dark and bright rectangles (some large enough for whole blocks) and specks,
// so that every detector finds something on some of the images.
Image random_image(std::mt19937& random, int index) {
    // Both bounds are inclusive, and low must not exceed high. The standard fixes neither this
    // distribution's algorithm nor the order of draws within one call's arguments, so images may
    // differ between toolchains; the replay is unaffected because the pixels are stored in the
    // file.
    auto draw = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    // The 3 is listed twice so that three-byte pixels come up in two of five images.
    static const std::int32_t strides[] = {1, 3, 3, 4, 5};
    // Braced initializers are evaluated left to right, so rows, cols and bpp are drawn in that
    // order.
    Image image{
        "random " + std::to_string(index), draw(0, 90), draw(0, 90), strides[draw(0, 4)], {}};
    const std::size_t pixels = static_cast<std::size_t>(image.rows) * image.cols;
    image.pixels.assign(pixels * image.bpp, static_cast<unsigned char>(draw(0, 255)));
    // With no rows or no columns, the draws below up to rows - 1 or cols - 1 would have an upper
    // bound under the lower one.
    if (pixels == 0) return image;
    // Edges are inclusive and clipped at the bottom and right only, so top and left must not be
    // negative. The first three bytes of a pixel get the same value, which makes it gray; any
    // further bytes are random, so results that depend on them show up.
    auto paint = [&](int top, int left, int bottom, int right, int value, bool noisy) {
        for (int r = top; r <= bottom && r < image.rows; ++r) {
            for (int c = left; c <= right && c < image.cols; ++c) {
                // One offset is drawn per pixel, not per byte, and the sum is clamped: 250 + 40
                // becomes 255 instead of wrapping to 34.
                const int v = noisy ? std::min(255, std::max(0, value + draw(-40, 40))) : value;
                for (int b = 0; b < image.bpp; ++b) {
                    image.pixels[(static_cast<std::size_t>(r) * image.cols + c) * image.bpp + b] =
                        static_cast<unsigned char>(b < 3 ? v : draw(0, 255));
                }
            }
        }
    };
    // One image in three gets noise over its whole area in place of the flat paper. Passing rows
    // and cols as the inclusive edges relies on the clipping in paint.
    if (draw(0, 2) == 0) paint(0, 0, image.rows, image.cols, draw(0, 255), true);
    for (int n = draw(0, 4); n > 0; --n) {
        const int top = draw(0, image.rows - 1), left = draw(0, image.cols - 1);
        // Sides run from 1 to 46 pixels before clipping. A third of the rectangles are dark, 0 to
        // 40, and the rest bright, 240 to 255; later ones may cover earlier ones.
        paint(top, left, top + draw(0, 45), left + draw(0, 45),
              draw(0, 2) == 0 ? draw(0, 40) : draw(240, 255), false);
    }
    for (int n = draw(0, 8); n > 0; --n) {
        const int r = draw(0, image.rows - 1), c = draw(0, image.cols - 1);
        paint(r, c, r, c, draw(0, 1) * 255, false);
    }
    return image;
}

std::vector<Image> fixtures() {
    std::vector<Image> images;
    Image page{"defect page", 100, 120, 3, velmora::test::defect_page(100, 120)};
    Image gray{"defect page, gray", 100, 120, 1, {}};
    // Takes the first byte of each three-byte pixel, without weighting, giving 100 * 120 = 12000
    // bytes.
    for (std::size_t i = 0; i < page.pixels.size(); i += 3) gray.pixels.push_back(page.pixels[i]);
    images.push_back(page);
    images.push_back(gray);
    images.push_back({"white page", 64, 48, 3, std::vector<unsigned char>(64 * 48 * 3, 255)});
    images.push_back({"no pixels", 0, 0, 3, {}});
    // Has a row count but no pixel bytes, unlike the 0 by 0 image, so a check on just one of the
    // dimensions shows in the results.
    images.push_back({"one row without columns", 1, 0, 1, {}});
    images.push_back({"one pixel", 1, 1, 4, {10, 20, 30, 40}});
#ifdef VELMORA_SAMPLES_DIR
    // Included only when the samples directory is defined at build time, raising the fixtures from
    // 6 images to 14 and the number of cases with them.
    for (const char* name : {"blurred", "bright-patch", "clean", "dark-border", "noise", "skewed",
                             "small-text", "glare"}) {
        const velmora::cli::Image sample =
            velmora::cli::read_image(std::string(VELMORA_SAMPLES_DIR) + "/" + name + ".png");
        images.push_back({std::string("sample ") + name, sample.rows, sample.cols, sample.channels,
                          sample.pixels});
    }
#endif
    return images;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::perror(argv[1]);
        return 2;
    }
    Writer out{file};
    write_layout(out);
    // The random loop below indexes this with % 10, so that number must follow the length of the
    // list.
    static const std::int32_t modes[] = {101, 0, 1, 2, 3, 4, 5, 100, 255, -1};
    for (const Image& image : fixtures()) {
        for (std::int32_t mode : modes) {
            write_detection(out, image, mode);
            write_analysis(out, image, mode, nullptr);
        }
        // This case grows both dimensions with white fill; the next adds rows only, with the fill
        // flag off. Together with ten modes run twice, each fixture yields 22 cases.
        write_enlargement(out, image, image.cols + 7, image.rows + 3, true);
        write_enlargement(out, image, image.cols, image.rows + 2, false);
    }
    // The fixed seed makes runs of the same build repeatable. All random cases share this one
    // generator, so an added or removed draw changes everything after it.
    std::mt19937 random(14);
    for (int i = 0; i < 300; ++i) {
        const Image image = random_image(random, i);
        write_detection(out, image, modes[random() % 10]);
        write_detection(out, image, 101);
        write_analysis(out, image, modes[random() % 10], nullptr);
        // Even-numbered images may get refused settings, odd ones only values from the valid
        // lists, so accepted settings are exercised regularly.
        const VelmoraSettings settings = random_settings(random, i % 2 == 0);
        write_analysis(out, image, random() % 3 == 0 ? modes[random() % 10] : 101, &settings);
        // Growth is 0 to 19 in each direction, so an unchanged size is among the cases.
        write_enlargement(out, image, image.cols + static_cast<int>(random() % 20),
                          image.rows + static_cast<int>(random() % 20), random() % 2 == 0);
    }
    // fclose writes out what is still buffered, so its failure means the file may be incomplete
    // and the exit code must say so.
    return std::fclose(file) == 0 ? 0 : 2;
}
