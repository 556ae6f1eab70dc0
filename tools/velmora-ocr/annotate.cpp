// Draws defect outlines and a small legend with a built-in 5 x 7 pixel font.
#include "annotate.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "report.h"

namespace velmora::cli {
namespace {

// Glyphs of the letters the legend uses, seven rows of five columns ('#' is ink).
struct Glyph {
    char letter;
    const char* rows[7];
};

constexpr Glyph glyphs[] = {
    {'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"}},
    {'b', {"#....", "#....", "####.", "#...#", "#...#", "#...#", "####."}},
    {'c', {".....", ".....", ".###.", "#....", "#....", "#...#", ".###."}},
    {'d', {"....#", "....#", ".####", "#...#", "#...#", "#...#", ".####"}},
    {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}},
    {'f', {"..##.", ".#..#", ".#...", "###..", ".#...", ".#...", ".#..."}},
    {'g', {".....", ".####", "#...#", "#...#", ".####", "....#", ".###."}},
    {'h', {"#....", "#....", "####.", "#...#", "#...#", "#...#", "#...#"}},
    {'i', {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."}},
    {'k', {"#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#."}},
    {'l', {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'m', {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"}},
    {'n', {".....", ".....", "####.", "#...#", "#...#", "#...#", "#...#"}},
    {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}},
    {'p', {".....", "####.", "#...#", "#...#", "####.", "#....", "#...."}},
    {'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."}},
    {'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####."}},
    {'t', {".#...", ".#...", "####.", ".#...", ".#...", ".#..#", "..##."}},
    {'u', {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"}},
    {'w', {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
    {'x', {".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"}},
};

class Canvas {
  public:
    explicit Canvas(Image& image) : image_(image) {}

    void set(long r, long c, const Rgb& colour) {
        if (r < 0 || c < 0 || r >= image_.rows || c >= image_.cols) return;
        std::memcpy(&image_.pixels[(static_cast<std::size_t>(r) * image_.cols + c) * 3],
                    colour.data(), 3);
    }

    void fill(long top, long left, long bottom, long right, const Rgb& colour) {
        for (long r = std::max(0L, top); r <= std::min<long>(bottom, image_.rows - 1); ++r) {
            for (long c = std::max(0L, left); c <= std::min<long>(right, image_.cols - 1); ++c) {
                set(r, c, colour);
            }
        }
    }

    // The border of the inclusive rectangle, clipped to the image.
    void outline(long top, long left, long bottom, long right, const Rgb& colour) {
        const long b = std::min<long>(bottom, image_.rows - 1);
        const long rt = std::min<long>(right, image_.cols - 1);
        for (long c = left; c <= rt; ++c) {
            set(top, c, colour);
            set(b, c, colour);
        }
        for (long r = top; r <= b; ++r) {
            set(r, left, colour);
            set(r, rt, colour);
        }
    }

    void text(long top, long left, const std::string& s, long scale, const Rgb& colour) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            const Glyph* glyph = nullptr;
            for (const Glyph& g : glyphs) {
                if (g.letter == s[i]) glyph = &g;
            }
            if (glyph == nullptr) continue;  // a blank
            const long x0 = left + static_cast<long>(i) * 6 * scale;
            for (long gr = 0; gr < 7; ++gr) {
                for (long gc = 0; gc < 5; ++gc) {
                    if (glyph->rows[gr][gc] != '#') continue;
                    fill(top + gr * scale, x0 + gc * scale, top + (gr + 1) * scale - 1,
                         x0 + (gc + 1) * scale - 1, colour);
                }
            }
        }
    }

  private:
    Image& image_;
};

constexpr std::int32_t detector_kinds[] = {VELMORA_DEFECT_IMPULSE_NOISE, VELMORA_DEFECT_DARK_REGION,
                                           VELMORA_DEFECT_BLUR, VELMORA_DEFECT_BRIGHT_REGION};
constexpr std::int32_t finding_kinds[] = {VELMORA_DEFECT_GLARE, VELMORA_DEFECT_SHADOW,
                                          VELMORA_DEFECT_TEXT_CUTOFF};

bool is_finding(std::int32_t kind) {
    return kind >= VELMORA_DEFECT_GLARE && kind <= VELMORA_DEFECT_TEXT_CUTOFF;
}

// The side of the legend's font pixels: larger images get a larger legend.
long legend_scale(const Image& image) { return std::max(1L, static_cast<long>(image.cols) / 800); }

void draw_legend(Canvas& canvas, const Image& image, const std::vector<DefectRecord>& records) {
    // One line per kind: a swatch and the name; the four detector kinds always, then the kinds
    // of the readiness findings that the page has.
    std::vector<std::int32_t> kinds(std::begin(detector_kinds), std::end(detector_kinds));
    for (const std::int32_t kind : finding_kinds) {
        if (std::any_of(records.begin(), records.end(),
                        [kind](const DefectRecord& r) { return r.kind == kind; })) {
            kinds.push_back(kind);
        }
    }
    const long scale = legend_scale(image);
    const long line = 10 * scale;
    const long pad = 4 * scale;
    const long lines = static_cast<long>(kinds.size());
    const long width = pad * 2 + 10 * scale + 13 * 6 * scale;
    const long height = pad * 2 + lines * line - 3 * scale;
    const long left = image.cols - width - pad;
    const long top = image.rows - height - pad;
    if (left < 0 || top < 0) return;  // too small an image for a legend
    canvas.fill(top, left, top + height - 1, left + width - 1, Rgb{255, 255, 255});
    canvas.outline(top, left, top + height - 1, left + width - 1, Rgb{96, 96, 96});
    for (long i = 0; i < lines; ++i) {
        const long y = top + pad + i * line;
        const Rgb colour = kind_colour(kinds[i]);
        canvas.fill(y, left + pad, y + 7 * scale - 1, left + pad + 7 * scale - 1, colour);
        canvas.text(y, left + pad + 10 * scale, kind_name(kinds[i]), scale, Rgb{0, 0, 0});
    }
}

}  // namespace

Rgb kind_colour(std::int32_t kind) {
    switch (kind) {
        case VELMORA_DEFECT_IMPULSE_NOISE:
            return {235, 20, 20};  // red
        case VELMORA_DEFECT_DARK_REGION:
            return {0, 200, 255};  // cyan: stands out on black
        case VELMORA_DEFECT_BLUR:
            return {255, 140, 0};  // orange
        case VELMORA_DEFECT_BRIGHT_REGION:
            return {0, 170, 0};  // green: stands out on white
        case VELMORA_DEFECT_GLARE:
            return {220, 0, 220};  // magenta: stands out on white glare and gray paper
        case VELMORA_DEFECT_SHADOW:
            return {30, 80, 230};  // blue
        case VELMORA_DEFECT_TEXT_CUTOFF:
            return {150, 60, 200};  // violet
        default:
            return {255, 0, 255};
    }
}

Image annotate(const Image& image, const std::vector<DefectRecord>& records) {
    Image out;
    out.rows = image.rows;
    out.cols = image.cols;
    out.channels = 3;
    out.pixels.resize(static_cast<std::size_t>(image.rows) * image.cols * 3);
    if (image.channels == 3) {
        std::copy(image.pixels.begin(), image.pixels.end(), out.pixels.begin());
    } else {
        for (std::size_t i = 0; i < image.pixels.size(); ++i) {
            std::memset(&out.pixels[i * 3], image.pixels[i], 3);
        }
    }
    Canvas canvas(out);
    draw_legend(canvas, out, records);
    // Findings cover whole areas of the page: drawn first, with a border thick enough to be seen
    // in a thumbnail, so that the defects' outlines stay on top of them.
    const long thick = 2 * legend_scale(out);
    for (const bool findings : {true, false}) {
        for (const DefectRecord& r : records) {
            if (is_finding(r.kind) != findings) continue;
            const long left = r.x;
            const long top = r.y;
            const long right = left + r.width;
            const long bottom = top + r.height;
            const Rgb colour = kind_colour(r.kind);
            if (r.kind == VELMORA_DEFECT_IMPULSE_NOISE) {
                canvas.outline(top - 3, left - 3, bottom + 3, right + 3, colour);
            }
            canvas.outline(top, left, bottom, right, colour);
            for (long k = 1; findings && k <= thick && 2 * k <= std::min(r.width, r.height); ++k) {
                canvas.outline(top + k, left + k, bottom - k, right - k, colour);
            }
        }
    }
    return out;
}

}  // namespace velmora::cli
