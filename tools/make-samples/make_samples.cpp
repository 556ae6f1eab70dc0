// Draws the bundled sample pages, deterministically, and lists the defects each one shows.
//
//   velmora-make-samples DIR            writes the pages into DIR (also a two-page TIFF and a
//                                       one-page PDF)
//   velmora-make-samples --verify DIR   exits 1 unless the pages in DIR decode to these pixels
//   velmora-make-samples --expected     prints "FILE#PAGE", then "FILE#PAGE KIND X Y WIDTH
//                                       HEIGHT" per drawn defect
//
// The pages are light gray paper (215) with text-like ink strokes (25), two pixels thick, so
// that no ink pixel is ever isolated (the small-text page's are averaged down from thicker
// ones, in gray ink). Three pages carry a fault of the readiness verdict each, drawn far from
// its thresholds: text turned 8 degrees, text about 3 px high, glare over a sixth of the page.
// The expected records follow from what is drawn and the detectors' rules: impulse noise
// reports the 3 x 3 square around a speck; region detectors report the union of the grid blocks
// that lie wholly inside a painted area.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "image.h"

namespace velmora::cli {
namespace {

constexpr std::int32_t page_rows = 300;
constexpr std::int32_t page_cols = 400;
constexpr unsigned char paper = 215;
constexpr unsigned char ink = 25;

// A small fixed generator, so that every platform draws the same pages.
class Random {
  public:
    explicit Random(std::uint32_t seed) : state_(seed) {}
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    int between(int low, int high) {  // inclusive
        return low + static_cast<int>(next() % static_cast<std::uint32_t>(high - low + 1));
    }

  private:
    std::uint32_t state_;
};

struct Expected {
    std::string kind;
    int x, y, width, height;
};

struct Sample {
    std::string file;
    Image image;
    std::vector<Expected> expected;
};

unsigned char& gray_at(Image& image, int r, int c) {
    return image.pixels[static_cast<std::size_t>(r) * image.cols + c];
}

void fill_gray(Image& image, int top, int left, int bottom, int right, unsigned char v) {
    for (int r = std::max(0, top); r <= std::min(bottom, image.rows - 1); ++r) {
        for (int c = std::max(0, left); c <= std::min(right, image.cols - 1); ++c) {
            gray_at(image, r, c) = v;
        }
    }
}

// How the text is put on the page: the ink's level, the strokes' thickness, the space between
// glyphs, and a turn about the page's centre (its sine and cosine in units of 2^-16, so that
// every platform draws the same pixels). The default pen draws the plain samples' text.
struct Pen {
    unsigned char ink = velmora::cli::ink;
    int thickness = 2;
    int spacing = 2;
    int line_pitch = 18;
    int sin_q16 = 0;
    int cos_q16 = 65536;
};

// v / 65536 rounded to the nearest integer (halves upwards), for negative v too.
int round_q16(long v) {
    const long q = (v + 32768) / 65536;
    return static_cast<int>(q * 65536 > v + 32768 ? q - 1 : q);
}

// The point (r, c) of the unturned page, turned counter-clockwise as shown (rows downwards)
// about the centre of the image.
std::pair<int, int> turned(const Image& image, const Pen& pen, int r, int c) {
    if (pen.sin_q16 == 0) return {r, c};
    const long dy = 2L * r - image.rows, dx = 2L * c - image.cols;  // twice the offsets
    const long tr = -dx * pen.sin_q16 + dy * pen.cos_q16;
    const long tc = dx * pen.cos_q16 + dy * pen.sin_q16;
    return {(image.rows + round_q16(tr)) / 2, (image.cols + round_q16(tc)) / 2};
}

// A straight stroke from (r0, c0) to (r1, c1) of the unturned page, stamped as squares of the
// pen's thickness.
void stroke(Image& image, const Pen& pen, int r0, int c0, int r1, int c1) {
    std::tie(r0, c0) = turned(image, pen, r0, c0);
    std::tie(r1, c1) = turned(image, pen, r1, c1);
    const int steps = std::max({std::abs(r1 - r0), std::abs(c1 - c0), 1});
    const int t = pen.thickness - 1;
    for (int i = 0; i <= steps; ++i) {
        const int r = r0 + (r1 - r0) * i / steps;
        const int c = c0 + (c1 - c0) * i / steps;
        fill_gray(image, r, c, r + t, c + t, pen.ink);
    }
}

// One letter-like glyph in a box of the given width, x-height 8 above the baseline.
void glyph(Image& image, const Pen& pen, Random& rng, int baseline, int left, int width) {
    const int top = baseline - 8;
    const int right = left + width - 2;
    const unsigned shape = rng.next();
    if (shape & 1) stroke(image, pen, (shape & 2) ? top - 5 : top, left, baseline, left);  // stem
    if (shape & 4) stroke(image, pen, top, right, (shape & 8) ? baseline + 4 : baseline, right);
    if (shape & 16) stroke(image, pen, top, left, top, right);
    if (shape & 32) stroke(image, pen, baseline - 1, left, baseline - 1, right);
    if (shape & 64) stroke(image, pen, top + 3, left, top + 3, right);
    if ((shape & 0x87) == 0x80 || (shape & 0x55) == 0)
        stroke(image, pen, baseline - 1, left, top, right);
}

// Lines of words across the text block of the image (44 pixels in from each side).
void write_text(Image& image, std::uint32_t seed, const Pen& pen = {}) {
    Random rng(seed);
    for (int baseline = 56; baseline < image.rows - 40; baseline += pen.line_pitch) {
        int c = 44 + rng.between(0, 6);
        const int line_end = image.cols - 44 - (baseline > image.rows - 80 ? 120 : 0);
        while (true) {
            const int letters = rng.between(2, 8);
            if (c + letters * (7 + pen.spacing) > line_end) break;
            for (int i = 0; i < letters; ++i) {
                const int width = rng.between(6, 9);
                glyph(image, pen, rng, baseline, c, width);
                c += width + pen.spacing;
            }
            c += rng.between(7, 11);
        }
    }
}

// A gray page of paper with lines of text drawn from the seed, nothing expected of it yet.
Sample text_page(const std::string& file, std::uint32_t seed) {
    Sample s{file, make_image(page_rows, page_cols, 1), {}};
    std::fill(s.image.pixels.begin(), s.image.pixels.end(), paper);
    write_text(s.image, seed);
    return s;
}

// Blocks of `size` on the detector's grid that lie wholly inside the painted rectangle, as the
// region record that their union gives (right and bottom one block past the last origin).
Expected blocks_inside(const std::string& kind, int top, int left, int bottom, int right,
                       int size) {
    int first_r = -1, last_r = -1, first_c = -1, last_c = -1;
    for (int r = 0; size < page_rows - r; r += size) {
        if (r >= top && r + size - 1 <= bottom) {
            if (first_r < 0) first_r = r;
            last_r = r;
        }
    }
    for (int c = 0; size < page_cols - c; c += size) {
        if (c >= left && c + size - 1 <= right) {
            if (first_c < 0) first_c = c;
            last_c = c;
        }
    }
    return {kind, first_c, first_r, last_c + size - first_c, last_r + size - first_r};
}

Sample clean_page() { return text_page("clean.png", 11); }

Sample noise_page() {
    Sample s = text_page("noise.png", 23);
    // Specks of pure black or white where the 5 x 5 around them is paper, so each stays alone.
    Random rng(5);
    std::vector<std::pair<int, int>> specks;
    while (specks.size() < 12) {
        const int r = rng.between(3, page_rows - 4);
        const int c = rng.between(3, page_cols - 4);
        bool clear = true;
        for (int dr = -2; dr <= 2; ++dr) {
            for (int dc = -2; dc <= 2; ++dc)
                clear = clear && gray_at(s.image, r + dr, c + dc) == paper;
        }
        if (!clear) continue;
        gray_at(s.image, r, c) = (specks.size() % 3 == 2) ? 255 : 0;
        specks.emplace_back(r, c);
    }
    std::sort(specks.begin(), specks.end());  // the detector scans row by row
    for (const auto& [r, c] : specks) s.expected.push_back({"impulse_noise", c - 1, r - 1, 2, 2});
    return s;
}

Sample dark_border_page() {
    // In colour: slightly warm paper and ink, and the scanner's black band down the left edge.
    Sample s = text_page("dark-border.png", 37);
    constexpr int band = 34;
    fill_gray(s.image, 0, 0, page_rows - 1, band - 1, 10);
    Image colour = make_image(page_rows, page_cols, 3);
    for (std::size_t i = 0; i < s.image.pixels.size(); ++i) {
        const int v = s.image.pixels[i];
        const int warm = v == paper ? 6 : 0;
        colour.pixels[i * 3] = static_cast<unsigned char>(v + warm);
        colour.pixels[i * 3 + 1] = static_cast<unsigned char>(v);
        colour.pixels[i * 3 + 2] = static_cast<unsigned char>(v - warm);
    }
    s.image = std::move(colour);
    s.expected.push_back(blocks_inside("dark_region", 0, 0, page_rows - 1, band - 1, 20));
    return s;
}

Sample bright_patch_page() {
    // A burnt-out patch (255) with a faint glow (240) around it, off the 10-pixel grid.
    Sample s = text_page("bright-patch.png", 41);
    constexpr int top = 117, left = 233, bottom = 192, right = 334;
    fill_gray(s.image, top - 2, left - 2, bottom + 2, right + 2, 240);
    fill_gray(s.image, top, left, bottom, right, 255);
    s.expected.push_back(blocks_inside("bright_region", top, left, bottom, right, 10));
    return s;
}

Sample blurred_page() {
    // An out-of-focus photo of a page on a dark desk: a narrow desk margin, then a box blur.
    Sample s = text_page("blurred.png", 53);
    constexpr int margin = 8;
    fill_gray(s.image, 0, 0, margin - 1, page_cols - 1, 20);
    fill_gray(s.image, page_rows - margin, 0, page_rows - 1, page_cols - 1, 20);
    fill_gray(s.image, 0, 0, page_rows - 1, margin - 1, 20);
    fill_gray(s.image, 0, page_cols - margin, page_rows - 1, page_cols - 1, 20);
    Image& img = s.image;
    std::vector<int> line;
    for (int pass = 0; pass < 3; ++pass) {
        for (int horizontal = 0; horizontal < 2; ++horizontal) {
            const int n = horizontal ? page_cols : page_rows;
            const int lines = horizontal ? page_rows : page_cols;
            for (int l = 0; l < lines; ++l) {
                line.assign(n, 0);
                for (int i = 0; i < n; ++i)
                    line[i] = horizontal ? gray_at(img, l, i) : gray_at(img, i, l);
                for (int i = 0; i < n; ++i) {
                    int sum = 0;
                    for (int d = -3; d <= 3; ++d) sum += line[std::clamp(i + d, 0, n - 1)];
                    (horizontal ? gray_at(img, l, i) : gray_at(img, i, l)) =
                        static_cast<unsigned char>((sum + 3) / 7);
                }
            }
        }
    }
    s.expected.push_back({"blur", 0, 0, page_cols, page_rows});
    return s;
}

Sample skewed_page() {
    // A page laid crooked on the scanner: the text turned 8 degrees counter-clockwise.
    Sample s{"skewed.png", make_image(page_rows, page_cols, 1), {}};
    std::fill(s.image.pixels.begin(), s.image.pixels.end(), paper);
    Pen pen;
    pen.sin_q16 = 9121;   // sin 8 degrees
    pen.cos_q16 = 64898;  // cos 8 degrees
    write_text(s.image, 79, pen);
    return s;
}

Sample small_text_page() {
    // A page scanned at a quarter of the resolution it needs: the text drawn four times the
    // size with four-pixel strokes, then each 4 x 4 block averaged into a pixel, so that the
    // text is about 3 pixels high, its letters 2 to 3 pixels wide and antialiased. The ink is a
    // worn ribbon's gray (100): the averaged strokes then differ from their neighbours by less
    // than a speck does.
    constexpr int scale = 4;
    Image large = make_image(page_rows * scale, page_cols * scale, 1);
    std::fill(large.pixels.begin(), large.pixels.end(), paper);
    Pen pen;
    pen.ink = 100;
    pen.thickness = scale;
    pen.spacing = 7;  // five pixels between letters: a column of paper once averaged
    pen.line_pitch = 32;
    write_text(large, 83, pen);
    Sample s{"small-text.png", make_image(page_rows, page_cols, 1), {}};
    for (int r = 0; r < page_rows; ++r) {
        for (int c = 0; c < page_cols; ++c) {
            int sum = 0;
            for (int dr = 0; dr < scale; ++dr) {
                for (int dc = 0; dc < scale; ++dc)
                    sum += gray_at(large, scale * r + dr, scale * c + dc);
            }
            gray_at(s.image, r, c) = static_cast<unsigned char>((sum + 8) / 16);
        }
    }
    return s;
}

Sample glare_page() {
    // A glossy page under a lamp: a burnt-out reflection (255) erases the text under it, a third
    // of the page wide and two fifths high, and a halo around it washes out the ink nearby while
    // the paper there brightens to at most 225 (so that no bright pixel stands alone).
    Sample s = text_page("glare.png", 89);
    constexpr int top = 60, left = 180, bottom = 179, right = 339;
    constexpr int halo = 48;
    for (int r = 0; r < page_rows; ++r) {
        for (int c = 0; c < page_cols; ++c) {
            const int dr = std::max({top - r, r - bottom, 0});
            const int dc = std::max({left - c, c - right, 0});
            const int d2 = dr * dr + dc * dc;
            unsigned char& v = gray_at(s.image, r, c);
            if (d2 == 0) {
                v = 255;
            } else if (d2 < halo * halo) {
                v = static_cast<unsigned char>(v + (225 - v) * (halo * halo - d2) / (halo * halo));
            }
        }
    }
    s.expected.push_back(blocks_inside("bright_region", top, left, bottom, right, 10));
    return s;
}

std::vector<Sample> all_samples() {
    std::vector<Sample> samples;
    samples.push_back(clean_page());
    samples.push_back(noise_page());
    samples.push_back(dark_border_page());
    samples.push_back(bright_patch_page());
    samples.push_back(blurred_page());
    samples.push_back(skewed_page());
    samples.push_back(small_text_page());
    samples.push_back(glare_page());
    return samples;
}

// The multi-page scan and the PDF: what each page decodes to and the defects it shows.
struct PagedSample {
    std::string file;
    std::vector<Image> pages;
    std::vector<std::vector<Expected>> expected;
};

Image gray_to_rgb(const Image& gray) {
    Image rgb = make_image(gray.rows, gray.cols, 3);
    for (std::size_t i = 0; i < gray.pixels.size(); ++i) {
        for (int c = 0; c < 3; ++c) rgb.pixels[i * 3 + c] = gray.pixels[i];
    }
    return rgb;
}

// Page 1 a bilevel fax page (CCITT G4: white paper, black ink), page 2 a gray page with a dark
// shadow along its bottom edge (LZW).
PagedSample fax_scan() {
    Sample fax = text_page("", 61);
    for (unsigned char& v : fax.image.pixels) v = v == paper ? 255 : 0;
    Sample shadow = text_page("", 67);
    fill_gray(shadow.image, page_rows - 45, 0, page_rows - 1, page_cols - 1, 12);
    // White paper is bright everywhere: the union of the blocks is the whole grid.
    return {"scan.tif",
            {fax.image, shadow.image},
            {{blocks_inside("bright_region", 0, 0, page_rows - 1, page_cols - 1, 10)},
             {blocks_inside("dark_region", page_rows - 45, 0, page_rows - 1, page_cols - 1, 20)}}};
}

// A text page with a dark band across its top, drawn as vector rectangles: rendered at the
// default 300 dpi it gives these pixels back (in RGB, as PDF pages render).
PagedSample pdf_letter() {
    Sample letter = text_page("", 71);
    fill_gray(letter.image, 0, 0, 27, page_cols - 1, 8);
    return {"letter.pdf",
            {gray_to_rgb(letter.image)},
            {{blocks_inside("dark_region", 0, 0, 27, page_cols - 1, 20)}}};
}

constexpr std::int32_t pdf_dpi = 300;

void write_paged(const std::string& dir) {
    const PagedSample scan = fax_scan();
    write_tiff(dir + "/" + scan.file, {tiff_page(scan.pages[0], TiffCompression::g4),
                                       tiff_page(scan.pages[1], TiffCompression::lzw)});
    const PagedSample letter = pdf_letter();
    // Drawn from the gray page, so that every rectangle is one gray operator.
    Image gray = make_image(letter.pages[0].rows, letter.pages[0].cols, 1);
    for (std::size_t i = 0; i < gray.pixels.size(); ++i)
        gray.pixels[i] = letter.pages[0].pixels[i * 3];
    write_pdf(dir + "/" + letter.file, gray, pdf_dpi);
}

bool same(const Image& a, const Image& b) {
    return a.rows == b.rows && a.cols == b.cols && a.channels == b.channels && a.pixels == b.pixels;
}

int verify(const std::string& dir) {
    int failures = 0;
    std::vector<std::pair<std::string, std::vector<Image>>> expected;
    for (const Sample& s : all_samples()) expected.push_back({s.file, {s.image}});
    for (const PagedSample& s : {fax_scan(), pdf_letter()}) expected.push_back({s.file, s.pages});
    for (const auto& [file, pages] : expected) {
        const std::string path = dir + "/" + file;
        try {
            const std::int32_t count = count_pages(path);
            if (count != static_cast<std::int32_t>(pages.size())) {
                std::fprintf(stderr, "%s: %d pages, not %zu\n", path.c_str(), count, pages.size());
                ++failures;
                continue;
            }
            for (std::int32_t p = 0; p < count; ++p) {
                if (!same(read_page(path, p), pages[static_cast<std::size_t>(p)])) {
                    std::fprintf(stderr, "%s: page %d differs from what the generator draws\n",
                                 path.c_str(), p + 1);
                    ++failures;
                }
            }
        } catch (const ImageError& e) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), e.what());
            ++failures;
        }
    }
    if (failures == 0) std::printf("all samples in %s match the generator\n", dir.c_str());
    return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace velmora::cli

int main(int argc, char** argv) {
    using namespace velmora::cli;
    const std::string first = argc > 1 ? argv[1] : "";
    try {
        if (argc == 3 && first == "--verify") return verify(argv[2]);
        if (argc == 2 && first == "--expected") {
            std::vector<std::pair<std::string, std::vector<Expected>>> pages;
            for (const Sample& s : all_samples()) pages.push_back({s.file + "#1", s.expected});
            for (const PagedSample& s : {fax_scan(), pdf_letter()}) {
                for (std::size_t p = 0; p < s.expected.size(); ++p) {
                    pages.push_back({s.file + "#" + std::to_string(p + 1), s.expected[p]});
                }
            }
            for (const auto& [page, expected] : pages) {
                std::printf("%s\n", page.c_str());
                for (const Expected& e : expected) {
                    std::printf("%s %s %d %d %d %d\n", page.c_str(), e.kind.c_str(), e.x, e.y,
                                e.width, e.height);
                }
            }
            return 0;
        }
        if (argc == 2 && !first.empty() && first[0] != '-') {
            for (const Sample& s : all_samples()) write_image(first + "/" + s.file, s.image);
            write_paged(first);
            return 0;
        }
    } catch (const ImageError& e) {
        std::fprintf(stderr, "velmora-make-samples: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: velmora-make-samples DIR | --verify DIR | --expected\n");
    return 2;
}
