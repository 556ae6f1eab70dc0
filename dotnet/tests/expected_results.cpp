// Writes the C interface's results for the fixtures and for random images to a file, which the
// binding's tests replay through Velmora.OcrCore and compare field for field.
//
// File: little-endian int32 values; per case its kind (1 detection, 2 enlargement), name,
// rows, cols, bytes per pixel and pixels, then the arguments and the C results.
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "defect_page.h"
#include "velmora_ocr_core.h"
#ifdef VELMORA_SAMPLES_DIR
#include "image.h"
#endif

namespace {

struct Writer {
    std::FILE* file;
    void i32(std::int32_t v) { std::fwrite(&v, sizeof v, 1, file); }
    void bytes(const std::vector<unsigned char>& b) {
        i32(static_cast<std::int32_t>(b.size()));
        if (!b.empty()) std::fwrite(b.data(), 1, b.size(), file);
    }
    void text(const std::string& s) { bytes(std::vector<unsigned char>(s.begin(), s.end())); }
};

struct Image {
    std::string name;
    std::int32_t rows, cols, bpp;
    std::vector<unsigned char> pixels;
};

void write_image(Writer& out, std::int32_t kind, const Image& image) {
    out.i32(kind);
    out.text(image.name);
    out.i32(image.rows);
    out.i32(image.cols);
    out.i32(image.bpp);
    out.bytes(image.pixels);
}

void write_detection(Writer& out, const Image& image, std::int32_t mode) {
    write_image(out, 1, image);
    DefectRecord* records = nullptr;
    std::int32_t count = 0;
    const std::int32_t status = try_detect_defects(mode, image.pixels.data(), image.rows,
                                                   image.cols, image.bpp, &records, &count);
    out.i32(mode);
    out.i32(status);
    if (status != VELMORA_STATUS_OK) count = 0;
    out.i32(count);
    for (std::int32_t i = 0; i < count; ++i) {
        out.i32(records[i].x);
        out.i32(records[i].y);
        out.i32(records[i].width);
        out.i32(records[i].height);
        out.i32(records[i].kind);
    }
    release_block(records);
}

void write_enlargement(Writer& out, const Image& image, std::int32_t new_cols,
                       std::int32_t new_rows, bool white) {
    write_image(out, 2, image);
    unsigned char* block = nullptr;
    const std::int32_t status = try_extend(image.pixels.data(), image.cols, image.rows, new_cols,
                                           new_rows, image.bpp, white ? 1 : 0, &block);
    out.i32(new_cols);
    out.i32(new_rows);
    out.i32(white ? 1 : 0);
    out.i32(status);
    // The block's first new_rows * new_cols * bpp bytes: the pixels of every layout.
    std::vector<unsigned char> result;
    if (status == VELMORA_STATUS_OK) {
        result.assign(block, block + static_cast<std::size_t>(new_rows) * new_cols * image.bpp);
    }
    out.bytes(result);
    release_block(block);
}

// Flat paper with dark and bright rectangles (some large enough for whole blocks) and specks,
// so that every detector finds something on some of the images.
Image random_image(std::mt19937& random, int index) {
    auto draw = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    static const std::int32_t strides[] = {1, 3, 3, 4, 5};
    Image image{
        "random " + std::to_string(index), draw(0, 90), draw(0, 90), strides[draw(0, 4)], {}};
    const std::size_t pixels = static_cast<std::size_t>(image.rows) * image.cols;
    image.pixels.assign(pixels * image.bpp, static_cast<unsigned char>(draw(0, 255)));
    if (pixels == 0) return image;
    auto paint = [&](int top, int left, int bottom, int right, int value, bool noisy) {
        for (int r = top; r <= bottom && r < image.rows; ++r) {
            for (int c = left; c <= right && c < image.cols; ++c) {
                const int v = noisy ? std::min(255, std::max(0, value + draw(-40, 40))) : value;
                for (int b = 0; b < image.bpp; ++b) {
                    image.pixels[(static_cast<std::size_t>(r) * image.cols + c) * image.bpp + b] =
                        static_cast<unsigned char>(b < 3 ? v : draw(0, 255));
                }
            }
        }
    };
    if (draw(0, 2) == 0) paint(0, 0, image.rows, image.cols, draw(0, 255), true);
    for (int n = draw(0, 4); n > 0; --n) {
        const int top = draw(0, image.rows - 1), left = draw(0, image.cols - 1);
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
    for (std::size_t i = 0; i < page.pixels.size(); i += 3) gray.pixels.push_back(page.pixels[i]);
    images.push_back(page);
    images.push_back(gray);
    images.push_back({"white page", 64, 48, 3, std::vector<unsigned char>(64 * 48 * 3, 255)});
    images.push_back({"no pixels", 0, 0, 3, {}});
    images.push_back({"one row without columns", 1, 0, 1, {}});
    images.push_back({"one pixel", 1, 1, 4, {10, 20, 30, 40}});
#ifdef VELMORA_SAMPLES_DIR
    for (const char* name : {"blurred", "bright-patch", "clean", "dark-border", "noise"}) {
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
    static const std::int32_t modes[] = {101, 0, 1, 2, 3, 4, 5, 100, 255, -1};
    for (const Image& image : fixtures()) {
        for (std::int32_t mode : modes) write_detection(out, image, mode);
        write_enlargement(out, image, image.cols + 7, image.rows + 3, true);
        write_enlargement(out, image, image.cols, image.rows + 2, false);
    }
    std::mt19937 random(14);
    for (int i = 0; i < 300; ++i) {
        const Image image = random_image(random, i);
        write_detection(out, image, modes[random() % 10]);
        write_detection(out, image, 101);
        write_enlargement(out, image, image.cols + static_cast<int>(random() % 20),
                          image.rows + static_cast<int>(random() % 20), random() % 2 == 0);
    }
    return std::fclose(file) == 0 ? 0 : 2;
}
