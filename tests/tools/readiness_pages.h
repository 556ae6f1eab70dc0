// The synthetic pages every front end's readiness tests use, drawn the same way in each binding
// (python/tests, js/test, dotnet/tests): a block of box-shaped characters on paper, optionally
// turned by a known angle, with a saturated disc of glare at the centre.
//
// A pixel (r, c) of a rows x cols page is turned back by `skew` degrees about the page centre,
// (u, v) = (cx + dx cos t - dy sin t, cy + dx sin t + dy cos t) with dx = c + 0.5 - cx,
// dy = r + 0.5 - cy; it is ink when (u, v) lies in the text block (60 px from the left and
// right, 70 from the top and bottom), on a line (lines 2 g apart, g high; g the glyph size), in
// a character cell (g apart, 0.7 g wide, every sixth one a space, shifted by 3 cells per line)
// and on the border of the character's box (stroke max(2, g / 6)). Glare is a disc of radius
// glare_radius around the centre at 255.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora_test {

struct ReadinessPage {
    std::string name;
    int paper = 250;
    int ink = 30;
    double skew = 0;    // degrees, counter-clockwise
    double glyph = 14;  // character height in pixels; 0: a page without text
    int glare_radius = 0;
};

inline constexpr int readiness_rows = 700;
inline constexpr int readiness_cols = 560;

// The handful of pages and what the verdict says of each.
inline const ReadinessPage clean_page{"clean", 250, 30, 0, 14, 0};
inline const ReadinessPage skewed_page{"skewed", 250, 30, 6, 14, 0};
inline const ReadinessPage glare_page{"glare", 190, 30, 0, 14, 110};
inline const ReadinessPage white_page{"white", 255, 30, 0, 14, 0};
inline const ReadinessPage blank_page{"blank", 245, 30, 0, 0, 0};

inline bool readiness_ink(const ReadinessPage& p, int r, int c) {
    if (p.glyph <= 0) return false;
    const double cx = readiness_cols / 2.0, cy = readiness_rows / 2.0;
    const double t = p.skew * 3.14159265358979323846 / 180.0;
    const double dx = c + 0.5 - cx, dy = r + 0.5 - cy;
    const double u = cx + dx * std::cos(t) - dy * std::sin(t);
    const double v = cy + dx * std::sin(t) + dy * std::cos(t);
    if (u < 60 || u >= readiness_cols - 60 || v < 70 || v >= readiness_rows - 70) return false;
    const double g = p.glyph;
    const double line_at = v - 70;
    const int line = static_cast<int>(std::floor(line_at / (2 * g)));
    const double y = line_at - line * 2 * g;
    if (y >= g) return false;
    const int cell = static_cast<int>(std::floor((u - 60) / g));
    const double x = (u - 60) - cell * g;
    const double w = 0.7 * g;
    if (x >= w || (cell + 3 * line) % 6 == 5) return false;
    const double s = std::max(2.0, g / 6);
    return x < s || x >= w - s || y < s || y >= g - s;
}

// The page as 8-bit gray, row by row.
inline std::vector<unsigned char> draw_readiness_page(const ReadinessPage& p) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(readiness_rows) * readiness_cols);
    const double cx = readiness_cols / 2.0, cy = readiness_rows / 2.0;
    for (int r = 0; r < readiness_rows; ++r) {
        for (int c = 0; c < readiness_cols; ++c) {
            int value = readiness_ink(p, r, c) ? p.ink : p.paper;
            const double dx = c + 0.5 - cx, dy = r + 0.5 - cy;
            if (p.glare_radius > 0 && dx * dx + dy * dy < double(p.glare_radius) * p.glare_radius)
                value = 255;
            pixels[static_cast<std::size_t>(r) * readiness_cols + c] =
                static_cast<unsigned char>(value);
        }
    }
    return pixels;
}

}  // namespace velmora_test
