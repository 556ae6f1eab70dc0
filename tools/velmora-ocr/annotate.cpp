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
                                          VELMORA_DEFECT_TEXT_CUTOFF, VELMORA_DEFECT_PERSPECTIVE};

bool is_finding(std::int32_t kind) {
    return kind >= VELMORA_DEFECT_GLARE && kind <= VELMORA_DEFECT_PERSPECTIVE;
}

// The kinds the legend lists: the four detector kinds always, then the kinds of the readiness
// findings among the records.
std::vector<std::int32_t> legend_kinds(const std::vector<DefectRecord>& records) {
    std::vector<std::int32_t> kinds(std::begin(detector_kinds), std::end(detector_kinds));
    for (const std::int32_t kind : finding_kinds) {
        if (std::any_of(records.begin(), records.end(),
                        [kind](const DefectRecord& r) { return r.kind == kind; })) {
            kinds.push_back(kind);
        }
    }
    return kinds;
}

// How far inwards a finding's border reaches: findings cover whole areas of the page, so their
// border is thick enough to be seen in a thumbnail.
long finding_border(const Image& image) {
    return 2 * std::max(1L, static_cast<long>(image.cols) / 800);
}

// Where the legend goes: its box, inclusive, in pixels; empty when the picture is too small.
struct Box {
    long top = 0, left = 0, bottom = -1, right = -1;
    bool empty() const { return bottom < top; }
};

// The legend's size at a scale: padding, then per line a swatch, a gap and the name, the widest
// name setting the width; a line of 7-row glyphs per kind, 10 rows apart.
struct LegendSize {
    long scale, pad, width, height;
    std::vector<std::int32_t> kinds;
};

LegendSize legend_size(long scale, const std::vector<std::int32_t>& kinds) {
    std::size_t longest = 0;
    for (const std::int32_t kind : kinds) {
        longest = std::max(longest, std::string(kind_name(kind)).size());
    }
    const long text = (static_cast<long>(longest) * 6 - 1) * scale;
    const long pad = 4 * scale;
    const long lines = static_cast<long>(kinds.size());
    return {scale, pad, pad + 7 * scale + 3 * scale + text + pad,
            pad + (10 * lines - 3) * scale + pad, kinds};
}

// Whether an outline (the border of the inclusive rectangle) passes through the box.
bool crosses(const Box& box, long top, long left, long bottom, long right) {
    const auto overlaps = [&](long t, long l, long b, long r) {
        return t <= box.bottom && b >= box.top && l <= box.right && r >= box.left;
    };
    return overlaps(top, left, top, right) || overlaps(bottom, left, bottom, right) ||
           overlaps(top, left, bottom, left) || overlaps(top, right, bottom, right);
}

bool crosses_any(const Box& box, const std::vector<DefectRecord>& records, long border) {
    for (const DefectRecord& r : records) {
        const long left = r.x, top = r.y, right = left + r.width, bottom = top + r.height;
        if (crosses(box, top, left, bottom, right)) return true;
        for (long k = 1; is_finding(r.kind) && k <= border && 2 * k <= std::min(r.width, r.height);
             ++k) {
            if (crosses(box, top + k, left + k, bottom - k, right - k)) return true;
        }
        if (r.kind == VELMORA_DEFECT_IMPULSE_NOISE &&
            crosses(box, top - 3, left - 3, bottom + 3, right + 3)) {
            return true;
        }
    }
    return false;
}

// The legend's box: as large as the picture allows up to one scale step per 800 columns and
// 600 rows, a padding away from the edges, in the first corner (bottom right, bottom left, top
// right, top left) where no outline passes; `clear` tells whether one was found (else it is
// the bottom right one).
Box place_legend(const Image& image, const std::vector<DefectRecord>& records, LegendSize& size,
                 bool& clear) {
    const std::vector<std::int32_t> kinds = legend_kinds(records);
    long scale = std::max(1L, std::min<long>(image.cols / 800, image.rows / 600));
    for (;; --scale) {
        size = legend_size(scale, kinds);
        if (size.width + 2 * size.pad <= image.cols && size.height + 2 * size.pad <= image.rows) {
            break;
        }
        if (scale == 1) return Box{};
    }
    const long right_left = image.cols - size.pad - size.width;
    const long bottom_top = image.rows - size.pad - size.height;
    const long corners[4][2] = {{bottom_top, right_left},
                                {bottom_top, size.pad},
                                {size.pad, right_left},
                                {size.pad, size.pad}};
    Box first;
    for (int i = 0; i < 4; ++i) {
        const Box box{corners[i][0], corners[i][1], corners[i][0] + size.height - 1,
                      corners[i][1] + size.width - 1};
        if (i == 0) first = box;
        if (!crosses_any(box, records, finding_border(image))) {
            clear = true;
            return box;
        }
    }
    clear = false;
    return first;
}

void draw_legend(Canvas& canvas, const Box& box, const LegendSize& size) {
    canvas.fill(box.top, box.left, box.bottom, box.right, Rgb{255, 255, 255});
    canvas.outline(box.top, box.left, box.bottom, box.right, Rgb{96, 96, 96});
    const long s = size.scale;
    for (std::size_t i = 0; i < size.kinds.size(); ++i) {
        const long y = box.top + size.pad + static_cast<long>(i) * 10 * s;
        const long x = box.left + size.pad;
        canvas.fill(y, x, y + 7 * s - 1, x + 7 * s - 1, kind_colour(size.kinds[i]));
        canvas.text(y, x + 10 * s, kind_name(size.kinds[i]), s, Rgb{0, 0, 0});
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
        case VELMORA_DEFECT_PERSPECTIVE:
            return {0, 150, 140};  // teal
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
    LegendSize size{};
    bool clear = false;
    const Box legend = place_legend(out, records, size, clear);
    // Over the outlines where none passes beneath it; under them otherwise, so that no outline
    // is ever hidden.
    if (!legend.empty() && !clear) draw_legend(canvas, legend, size);
    // The findings first, their borders reaching inwards, so that the defects' outlines stay on
    // top of them.
    const long border = finding_border(out);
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
            for (long k = 1; findings && k <= border && 2 * k <= std::min(r.width, r.height); ++k) {
                canvas.outline(top + k, left + k, bottom - k, right - k, colour);
            }
        }
    }
    if (!legend.empty() && clear) draw_legend(canvas, legend, size);
    return out;
}

}  // namespace velmora::cli
