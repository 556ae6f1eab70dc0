// Deterministic generators of the benchmark's two kinds of content.
#include "bench_content.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmora::bench {
namespace {

// A small deterministic generator (xorshift), so that every run sees the same pixels.
struct Random {
    // The state must start nonzero: shifts and XORs turn 0 into 0 again, and every draw would be
    // 0. Each draw changes it, so adding or moving a draw alters all that follow.
    std::uint64_t state;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state >> 11);
    }
    // Gives 0 to n - 1; n must be positive, since it is the divisor.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
};

// Writes v to every channel of one pixel without a bounds check, so callers keep r and c inside
// the page.
void put(std::vector<unsigned char>& img, int cols, int r, int c, int v, int channels = 3) {
    unsigned char* p = &img[(static_cast<std::size_t>(r) * cols + c) * channels];
    for (int k = 0; k < channels; ++k) p[k] = static_cast<unsigned char>(v);
}

// Mid-gray page with the grid blocks of side `side` where set(block row, block column) painted
// `ink`.
template <typename Set>
std::vector<unsigned char> block_page(int rows, int cols, int side, int ink, Set set) {
    std::vector<unsigned char> img(static_cast<std::size_t>(rows) * cols * 3, 128);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            // Integer division maps a pixel to its block, and blocks at the right and bottom edges
            // are cut off: with 48 rows and side 10, block row 4 has only rows 40 to 47.
            if (set(r / side, c / side)) put(img, cols, r, c, ink);
        }
    }
    return img;
}

}  // namespace

std::vector<unsigned char> bright_lattice(int rows, int cols) {
    return block_page(rows, cols, 10, 255, [](int i, int j) { return i % 2 == 0 && j % 2 == 0; });
}

std::vector<unsigned char> dark_lattice(int rows, int cols) {
    return block_page(rows, cols, 20, 0, [](int i, int j) { return i % 2 == 0 && j % 2 == 0; });
}

std::vector<unsigned char> staircase(int rows, int cols) {
    // Below the diagonal j - i is negative, but the test still holds there: -4 % 4 is 0, while -1
    // % 4 is -1.
    return block_page(rows, cols, 10, 255, [](int i, int j) { return (j - i) % 4 == 0; });
}

std::vector<unsigned char> nested_regions(int rows, int cols) {
    // Blocks with the same maximum k form an L one block thick. Odd k stays gray, which keeps a
    // 10-pixel gap between neighbouring shells.
    return block_page(rows, cols, 10, 255, [](int i, int j) { return std::max(i, j) % 2 == 0; });
}

std::vector<unsigned char> speck_lattice(int rows, int cols) {
    std::vector<unsigned char> img(static_cast<std::size_t>(rows) * cols * 3, 128);
    for (int r = 1; r < rows; r += 2) {
        for (int c = 1; c < cols; c += 2) put(img, cols, r, c, 0);
    }
    return img;
}

std::vector<unsigned char> document_page(int rows, int cols, int channels) {
    std::vector<unsigned char> img(static_cast<std::size_t>(rows) * cols * channels, 255);
    // The number of draws here does not depend on `channels`, so strokes and specks fall on the
    // same pixels at any channel count.
    Random rng{0x9E3779B97F4A7C15ull};
    const int scale = std::max(1, cols / 1000);  // text size grows with the page
    const int band = 15 * scale;
    // At 4000 columns the scale is 4: band 60, line height 160, x_height 88, glyph 56, stroke 8
    // and margin 340.
    const int line_height = 40 * scale, x_height = 22 * scale, glyph = 14 * scale;
    const int stroke = std::max(1, 2 * scale);
    const int margin = 3 * band + 40 * scale;
    // A page too small for its margins gets no text: at 48 x 64 the margin is 85 and the loop
    // never runs.
    for (int top = margin; top + line_height < rows - margin; top += line_height) {
        for (int left = margin; left + glyph < cols - margin; left += glyph + 3 * scale) {
            if (rng.below(7) == 0) {  // a space between words
                // The loop step is added to this, so a space moves on by 31 pixels at scale 1
                // instead of 17.
                left += glyph;
                continue;
            }
            // A glyph of two to four strokes: stems, bars and diagonals, ink at gray 20..60.
            const int strokes = 2 + rng.below(3);
            for (int s = 0; s < strokes; ++s) {
                const int ink = 20 + rng.below(40);
                const int kind = rng.below(3);
                // Stems run down the x-height; bars and diagonals run across the glyph width, and
                // a diagonal's row is scaled to drop by nearly x_height on the way.
                const int length = kind == 0 ? x_height : glyph;
                for (int t = 0; t < length; ++t) {
                    int r =
                        top + (kind == 0 ? t : (kind == 1 ? x_height / 2 : t * x_height / glyph));
                    int c = left + (kind == 0 ? s * glyph / strokes : t);
                    for (int w = 0; w < stroke; ++w) {
                        if (r < rows && c + w < cols) put(img, cols, r, c + w, ink, channels);
                        // Bars and diagonals are also thickened downwards. A diagonal can drop two
                        // rows in one column step (at scale 1, t = 1 gives row 1 and t = 2 row 3),
                        // and this closes the gap.
                        if (kind != 0 && r + w < rows) put(img, cols, r + w, c, ink, channels);
                    }
                }
            }
        }
    }
    // The dark band a scanner leaves along two edges.
    for (int r = 0; r < rows; ++r) {
        // Painted after the text, so the band covers whatever lies under it; std::min stops it at
        // the edge of a narrow page.
        for (int c = 0; c < std::min(cols, band); ++c) put(img, cols, r, c, 15, channels);
    }
    for (int r = 0; r < std::min(rows, band); ++r) {
        for (int c = 0; c < cols; ++c) put(img, cols, r, c, 15, channels);
    }
    // Specks of dust: isolated dark pixels on the paper.
    const int specks = static_cast<int>(static_cast<long>(rows) * cols / 20000);
    for (int k = 0; k < specks; ++k) {
        put(img, cols, band + 1 + rng.below(std::max(1, rows - band - 2)),
            band + 1 + rng.below(std::max(1, cols - band - 2)), rng.below(20), channels);
    }
    return img;
}

std::vector<unsigned char> natural_photo(int rows, int cols, int channels) {
    std::vector<unsigned char> img(static_cast<std::size_t>(rows) * cols * channels);
    Random rng{0xD1B54A32D192ED03ull};
    // x spans 0 to 6 and y 0 to 4 at any page size, so the scene scales with the page. The texture
    // below uses raw pixel indices and keeps its period in pixels.
    const double fx = 6.0 / cols, fy = 4.0 / rows;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            // Sky at the top, a horizon, hills and a textured foreground.
            const double x = c * fx, y = r * fy;
            double base = 200 - 40 * y + 25 * std::sin(1.7 * x + 0.5 * y) * std::cos(2.3 * y);
            // The horizon waves between y = 1.3 and 1.9, which is rows 975 to 1425 of 3000.
            if (y > 1.6 + 0.3 * std::sin(2 * x)) base = 90 + 50 * std::sin(5 * x) * std::sin(7 * y);
            const double texture = 14 * std::sin(0.9 * c + 0.4 * r) * std::cos(0.7 * r);
            unsigned char* p = &img[(static_cast<std::size_t>(r) * cols + c) * channels];
            for (int k = 0; k < channels; ++k) {
                const double noise = rng.below(25) - 12;
                const double v = base * (0.85 + 0.1 * k) + texture + noise;
                // Clamped before the cast, because converting an out-of-range double to a byte is
                // undefined. The third channel can reach 225 * 1.05 + 14 + 12, about 262.
                p[k] = static_cast<unsigned char>(std::clamp(v, 0.0, 255.0));
            }
        }
    }
    return img;
}

std::vector<unsigned char> smooth_photo(int rows, int cols, int channels) {
    constexpr int scale = 4;
    // The two extra rows and columns keep r0 + 1 and c0 + 1 in range: 49 rows give r0 up to 12,
    // and small_rows is 14.
    const int small_rows = rows / scale + 2, small_cols = cols / scale + 2;
    const std::vector<unsigned char> small = natural_photo(small_rows, small_cols, channels);
    auto at = [&](int rr, int cc, int k) {
        return static_cast<int>(
            small[(static_cast<std::size_t>(rr) * small_cols + cc) * channels + k]);
    };
    std::vector<unsigned char> img(static_cast<std::size_t>(rows) * cols * channels);
    for (int r = 0; r < rows; ++r) {
        const int r0 = r / scale, fy = r % scale;
        for (int c = 0; c < cols; ++c) {
            const int c0 = c / scale, fx = c % scale;
            for (int k = 0; k < channels; ++k) {
                const int top = at(r0, c0, k) * (scale - fx) + at(r0, c0 + 1, k) * fx;
                const int bottom = at(r0 + 1, c0, k) * (scale - fx) + at(r0 + 1, c0 + 1, k) * fx;
                const int v = top * (scale - fy) + bottom * fy;  // scale^2 times the value
                // Adding half the divisor rounds to nearest: 1690 becomes 1698 / 16 = 106. The
                // largest sum, 255 * 16 + 8, still gives 255.
                img[(static_cast<std::size_t>(r) * cols + c) * channels + k] =
                    static_cast<unsigned char>((v + scale * scale / 2) / (scale * scale));
            }
        }
    }
    return img;
}

std::vector<unsigned char> lined_page(int rows, int cols, int channels) {
    std::vector<unsigned char> img(static_cast<std::size_t>(rows) * cols * channels, 255);
    const int scale = std::max(1, cols / 1000);
    const int spacing = 30 * scale, width = std::max(1, scale / 2);
    // Pale blue-gray rules across the page, and a red margin rule (gray 200 and 180).
    for (int top = 3 * spacing; top < rows; top += spacing) {
        for (int r = top; r < std::min(rows, top + width); ++r) {
            for (int c = 0; c < cols; ++c) put(img, cols, r, c, 200, channels);
        }
    }
    // On a page too narrow for the margin rule this equals cols, which leaves the loop below
    // empty.
    const int margin = std::min(cols, 100 * scale);
    for (int r = 0; r < rows; ++r) {
        for (int c = margin; c < std::min(cols, margin + width); ++c) {
            put(img, cols, r, c, 180, channels);
        }
    }
    return img;
}

void black_border(std::vector<unsigned char>& img, int rows, int cols, int channels) {
    // Capped by the page size, so a tiny page turns wholly black.
    const int width = std::min({2 * std::max(1, cols / 1000), rows, cols});
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            if (r < width || r >= rows - width || c < width || c >= cols - width) {
                put(img, cols, r, c, 0, channels);
            } else if (c == width) {
                // The loop's ++c then lands on the first column of the right frame. This never
                // steps back: reaching this branch means width < cols - width, so the new c is at
                // least width.
                c = cols - width - 1;  // the inside of the row keeps its pixels
            }
        }
    }
}

std::vector<unsigned char> blank_page(int rows, int cols, int channels) {
    return std::vector<unsigned char>(static_cast<std::size_t>(rows) * cols * channels, 255);
}

}  // namespace velmora::bench
