// Draws the bundled sample pages, deterministically, and lists the defects each one shows.
//
//   velmora-make-samples DIR            writes the pages into DIR (also a two-page TIFF and a
//                                       one-page PDF)
//   velmora-make-samples --verify DIR   exits 1 unless the pages in DIR decode to these pixels
//   velmora-make-samples --expected     prints "FILE#PAGE", then "FILE#PAGE KIND X Y WIDTH
//                                       HEIGHT" per drawn defect
//
// The pages are light gray paper (215) with a heading and paragraphs of plain prose set in
// Debian's DejaVu fonts (fonts-dejavu-core) by FreeType, antialiased; the pixels are those of
// Debian 12's FreeType and fonts, which --verify holds the committed files to. The ink (32) is
// as dark as the impulse-noise detector's middle range allows, so that no pixel of a letter is
// ever an isolated extreme one. Three pages carry a fault of the readiness verdict each, drawn
// far from its thresholds: text turned 8 degrees, text about 3 px high, glare over a sixth of
// the page.
// The expected records follow from what is drawn and the detectors' rules: impulse noise
// reports the 3 x 3 square around a speck; region detectors report the union of the grid blocks
// that lie wholly inside a painted area.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "image.h"
#include "prose.h"
#include "typeset.h"

namespace velmora::cli {
namespace {

constexpr std::int32_t page_rows = 300;
constexpr std::int32_t page_cols = 400;
constexpr unsigned char paper = 215;
constexpr unsigned char ink = 32;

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

// How a page's text is set: its heading and where its paragraphs start, the faces and their
// pixel sizes, the block's margins, the space between lines and paragraphs, and the turn of the
// page, all at `scale` times the page's size (a page drawn larger is averaged down).
struct Look {
    std::string heading;
    std::vector<std::string> paragraphs;
    std::string body_font = "DejaVuSans.ttf";
    std::string heading_font = "DejaVuSans-Bold.ttf";
    int scale = 1;
    int body_px = 13;
    int heading_px = 16;
    int margin = 44;
    int first_baseline = 58;
    int bottom_margin = 42;
    int line_pitch = 17;
    int paragraph_gap = 5;
    Turn turn;
};

Look look(std::string heading, std::size_t first_paragraph) {
    Look l;
    l.heading = std::move(heading);
    l.paragraphs = paragraphs_from(first_paragraph);
    return l;
}

// The ink of the look's text over a page of page_rows x page_cols times its scale.
Coverage typeset(const Look& l) {
    Coverage page{page_rows * l.scale, page_cols * l.scale, {}};
    page.ink.assign(static_cast<std::size_t>(page.rows) * page.cols, 0);
    Setting s;
    s.left = l.margin;
    s.right = page.cols - l.margin;
    s.first_baseline = l.first_baseline;
    s.last_baseline = page.rows - l.bottom_margin;
    s.line_pitch = l.line_pitch;
    s.paragraph_gap = l.paragraph_gap;
    s.turn = l.turn;
    const Typeface heading(dejavu(l.heading_font), l.heading_px);
    const Typeface body(dejavu(l.body_font), l.body_px);
    set_text(page, s, heading, l.heading, body, l.paragraphs);
    return page;
}

// The text in ink of the given level on paper, each pixel between the two by its coverage,
// averaged down to the page's size.
Image on_paper(const Coverage& text, int scale, unsigned char ink_level) {
    Image large = make_image(text.rows, text.cols, 1);
    for (std::size_t i = 0; i < text.ink.size(); ++i)
        large.pixels[i] =
            static_cast<unsigned char>(paper - ((paper - ink_level) * text.ink[i] + 127) / 255);
    if (scale == 1) return large;
    Image page = make_image(page_rows, page_cols, 1);
    const int n = scale * scale;
    for (int r = 0; r < page_rows; ++r) {
        for (int c = 0; c < page_cols; ++c) {
            int sum = 0;
            for (int dr = 0; dr < scale; ++dr) {
                for (int dc = 0; dc < scale; ++dc)
                    sum += gray_at(large, scale * r + dr, scale * c + dc);
            }
            gray_at(page, r, c) = static_cast<unsigned char>((sum + n / 2) / n);
        }
    }
    return page;
}

// A gray page of paper with the look's text, nothing expected of it yet.
Sample text_page(const std::string& file, const Look& l) {
    return {file, on_paper(typeset(l), l.scale, ink), {}};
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

Sample clean_page() { return text_page("clean.png", look("The reading room", 0)); }

Sample noise_page() {
    Sample s = text_page("noise.png", look("The station garden", 3));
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
    // In colour: slightly warm paper (the warmth fading into the letters' edges to none in the
    // ink), and the scanner's black band down the left edge.
    Sample s = text_page("dark-border.png", look("Trains to the coast", 4));
    constexpr int band = 34;
    fill_gray(s.image, 0, 0, page_rows - 1, band - 1, 10);
    Image colour = make_image(page_rows, page_cols, 3);
    for (std::size_t i = 0; i < s.image.pixels.size(); ++i) {
        const int v = s.image.pixels[i];
        const int warm = v < ink ? 0 : (v - ink) * 6 / (paper - ink);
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
    Sample s = text_page("bright-patch.png", look("Minutes of the meeting", 6));
    constexpr int top = 117, left = 233, bottom = 192, right = 334;
    fill_gray(s.image, top - 2, left - 2, bottom + 2, right + 2, 240);
    fill_gray(s.image, top, left, bottom, right, 255);
    s.expected.push_back(blocks_inside("bright_region", top, left, bottom, right, 10));
    return s;
}

Sample blurred_page() {
    // An out-of-focus photo of a page on a dark desk: a narrow desk margin, then a box blur
    // five pixels wide three times over. The type is larger than the other pages' so that the
    // soft letters are still tall enough for text (the fault is the blur alone).
    Look l = look("Bread", 8);
    l.body_px = 16;
    l.heading_px = 20;
    l.line_pitch = 21;
    l.paragraph_gap = 6;
    l.first_baseline = 60;
    Sample s = text_page("blurred.png", l);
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
                    for (int d = -2; d <= 2; ++d) sum += line[std::clamp(i + d, 0, n - 1)];
                    (horizontal ? gray_at(img, l, i) : gray_at(img, i, l)) =
                        static_cast<unsigned char>((sum + 2) / 5);
                }
            }
        }
    }
    s.expected.push_back({"blur", 0, 0, page_cols, page_rows});
    return s;
}

Sample skewed_page() {
    // A page laid crooked on the scanner: the text turned 8 degrees counter-clockwise.
    Look l = look("Using the collection", 1);
    l.turn.sin_q16 = 9121;   // sin 8 degrees
    l.turn.cos_q16 = 64898;  // cos 8 degrees
    return text_page("skewed.png", l);
}

Sample small_text_page() {
    // A page scanned at a quarter of the resolution it needs: the text set four times the size,
    // then each 4 x 4 block averaged into a pixel, so that its letters are about 3 pixels high
    // and gray (no pixel is all ink).
    constexpr int scale = 4;
    Look l = look("Notices", 0);
    l.scale = scale;
    const std::vector<std::string> once = l.paragraphs;
    l.paragraphs.insert(l.paragraphs.end(), once.begin(), once.end());  // enough to fill it
    l.body_px = 16;
    l.heading_px = 26;
    l.margin = 11 * scale;
    l.first_baseline = 18 * scale;
    l.bottom_margin = 12 * scale;
    l.line_pitch = 6 * scale;
    l.paragraph_gap = 2 * scale;
    return {"small-text.png", on_paper(typeset(l), scale, ink), {}};
}

Sample glare_page() {
    // A glossy page under a lamp: a burnt-out reflection (255) erases the text under it, a third
    // of the page wide and two fifths high, and a halo around it washes out the ink nearby while
    // the paper there brightens to at most 225 (so that no bright pixel stands alone).
    Sample s = text_page("glare.png", look("The summer fair", 7));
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
    Image fax = make_image(page_rows, page_cols, 1);
    const Coverage fax_text = typeset(look("Tickets and fares", 5));
    for (std::size_t i = 0; i < fax.pixels.size(); ++i)
        fax.pixels[i] = fax_text.ink[i] >= 128 ? 0 : 255;
    Sample shadow = text_page("", look("Handling the collection", 2));
    fill_gray(shadow.image, page_rows - 45, 0, page_rows - 1, page_cols - 1, 12);
    // White paper is bright everywhere: the union of the blocks is the whole grid.
    return {"scan.tif",
            {fax, shadow.image},
            {{blocks_inside("bright_region", 0, 0, page_rows - 1, page_cols - 1, 10)},
             {blocks_inside("dark_region", page_rows - 45, 0, page_rows - 1, page_cols - 1, 20)}}};
}

// A text page with a dark band across its top, drawn as vector rectangles: rendered at the
// default 300 dpi it gives these pixels back (in RGB, as PDF pages render).
PagedSample pdf_letter() {
    Look l;
    l.paragraphs = letter();
    l.body_font = "DejaVuSerif.ttf";
    Coverage text = typeset(l);
    for (unsigned char& v : text.ink) v = v >= 128 ? 255 : 0;
    Sample page{"", on_paper(text, 1, ink), {}};
    fill_gray(page.image, 0, 0, 27, page_cols - 1, 8);
    return {"letter.pdf",
            {gray_to_rgb(page.image)},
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
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "velmora-make-samples: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: velmora-make-samples DIR | --verify DIR | --expected\n");
    return 2;
}
