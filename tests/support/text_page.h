// Pages of glyph-like text drawn by the tests with known truth: the glyphs' height, the lines'
// angle, the blur, the place of every line. No fonts: each glyph is a few strokes of a small
// procedural alphabet, antialiased by supersampling.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "assess/page_measures.h"

namespace velmora::test {

// A stroke of a glyph: a segment from (x0, y0) to (x1, y1), or with ring set an ellipse's
// outline of centre (x0, y0) and radii x1, y1; in units of the glyph height, x right from the
// glyph's left side (0 .. width share), y down from its top (0 .. 1).
struct Stroke {
    double x0, y0, x1, y1;
    bool ring = false;
};

// The alphabet: stems, bars, diagonals and bowls of letters like I, L, T, H, E, V, O, A, N, X.
// Coordinates for a glyph of width 0.6.
inline const std::vector<std::vector<Stroke>>& glyph_alphabet() {
    constexpr double a = 0.08, b = 0.52, m = 0.3;  // left and right stem centres, the middle
    constexpr double p = 0.08, q = 0.92;           // top and bottom bar centres
    static const std::vector<std::vector<Stroke>> alphabet = {
        {{m, 0, m, 1}},                                                       // I
        {{a, 0, a, q}, {a, q, 0.6, q}},                                       // L
        {{0, p, 0.6, p}, {m, p, m, 1}},                                       // T
        {{a, 0, a, 1}, {b, 0, b, 1}, {a, 0.5, b, 0.5}},                       // H
        {{a, p, a, q}, {a, p, 0.6, p}, {a, 0.5, 0.45, 0.5}, {a, q, 0.6, q}},  // E
        {{a, 0, m, 1}, {m, 1, b, 0}},                                         // V
        {{m, 0.5, 0.22, 0.42, true}},                                         // O
        {{a, 1, m, 0}, {m, 0, b, 1}, {0.18, 0.62, 0.42, 0.62}},               // A
        {{a, 0, a, 1}, {a, 0, b, 1}, {b, 0, b, 1}},                           // N
        {{a, 0, b, 1}, {b, 0, a, 1}},                                         // X
    };
    return alphabet;
}

// Half the stroke thickness, in units of the glyph height.
inline constexpr double glyph_half_stroke = 0.08;

// Whether the glyph point (x, y) (units of the glyph height) lies on the stroke.
inline bool on_stroke(const Stroke& s, double x, double y) {
    const double h = glyph_half_stroke;
    if (s.ring) {
        const double u = (x - s.x0), v = (y - s.y0);
        const double outer =
            (u * u) / ((s.x1 + h) * (s.x1 + h)) + (v * v) / ((s.y1 + h) * (s.y1 + h));
        const double inner =
            (u * u) / ((s.x1 - h) * (s.x1 - h)) + (v * v) / ((s.y1 - h) * (s.y1 - h));
        return outer <= 1.0 && inner >= 1.0;
    }
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0.0 ? ((x - s.x0) * dx + (y - s.y0) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = x - (s.x0 + t * dx), ey = y - (s.y0 + t * dy);
    // Round ends; the glyph's box clips them, so every glyph is exactly the height tall.
    return ex * ex + ey * ey <= h * h;
}

// What a page shows. Lengths are pixels of the page; text lines run from the left margin to the
// right one and from the top margin down, every `pitch` pixels, turned by `degrees`
// counter-clockwise (as shown, rows downwards) about the page's centre.
struct TextPage {
    long rows = 600;
    long cols = 800;
    double height = 20.0;      // glyph height
    double width_share = 0.6;  // glyph width over its height
    double gap_share = 0.3;    // space between glyphs over the height
    double pitch_share = 2.0;  // line pitch over the height
    double margin = 40.0;      // ink-free border before turning
    double degrees = 0.0;
    unsigned char paper = 230;
    unsigned char ink = 30;
    int supersample = 4;       // samples per pixel side
    double first_line = -1.0;  // top of the first line; negative: the margin
    long line_count = -1;      // lines drawn; negative: as many as fit
};

// Whether the page point (x, y), before turning, is on a glyph.
inline bool on_glyph(const TextPage& page, double x, double y) {
    const double top = page.first_line >= 0.0 ? page.first_line : page.margin;
    if (x < page.margin || x >= static_cast<double>(page.cols) - page.margin || y < top ||
        y >= static_cast<double>(page.rows) - page.margin) {
        return false;
    }
    const double pitch = page.height * page.pitch_share;
    const long line = static_cast<long>((y - top) / pitch);
    if (page.line_count >= 0 && line >= page.line_count) return false;
    const double v = (y - top) - static_cast<double>(line) * pitch;
    if (v >= page.height) return false;
    const double advance = page.height * (page.width_share + page.gap_share);
    const long slot = static_cast<long>((x - page.margin) / advance);
    const double u = (x - page.margin) - static_cast<double>(slot) * advance;
    const double w = page.height * page.width_share;
    if (u >= w) return false;
    // Every seventh slot a word space; the rest a glyph picked by its place.
    if ((slot + 3 * line) % 7 == 6) return false;
    const auto& glyphs = glyph_alphabet();
    const auto& glyph = glyphs[static_cast<std::size_t>((slot * 7 + line * 3) % 10)];
    // Glyph units: the height is 1, the width 0.6 (stretched to the page's width share).
    const double gx = u / w * 0.6, gy = v / page.height;
    for (const Stroke& s : glyph) {
        if (on_stroke(s, gx, gy)) return true;
    }
    return false;
}

// The page as a float image: paper and ink mixed by the share of each pixel's samples on a
// glyph.
inline std::vector<double> render_float(const TextPage& page) {
    std::vector<double> out(static_cast<std::size_t>(page.rows * page.cols));
    const double a = page.degrees * 3.14159265358979323846 / 180.0;
    const double s = std::sin(a), c = std::cos(a);
    const double cx = 0.5 * static_cast<double>(page.cols),
                 cy = 0.5 * static_cast<double>(page.rows);
    const int n = page.supersample;
    for (long r = 0; r < page.rows; ++r) {
        for (long col = 0; col < page.cols; ++col) {
            int hits = 0;
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) {
                    const double x = static_cast<double>(col) + (j + 0.5) / n - cx;
                    const double y = static_cast<double>(r) + (i + 0.5) / n - cy;
                    // Shown turned counter-clockwise by a: the unturned point is turned back.
                    const double ux = c * x - s * y + cx;
                    const double uy = s * x + c * y + cy;
                    if (on_glyph(page, ux, uy)) ++hits;
                }
            }
            const double share = static_cast<double>(hits) / (n * n);
            out[static_cast<std::size_t>(r * page.cols + col)] =
                page.paper + share * (static_cast<double>(page.ink) - page.paper);
        }
    }
    return out;
}

// Blurs a rows x cols float image in place with a Gaussian of sigma pixels (separable,
// truncated at 4 sigma, edges repeated).
inline void gaussian_blur(std::vector<double>& image, long rows, long cols, double sigma) {
    if (sigma <= 0.0) return;
    const long radius = static_cast<long>(std::ceil(4.0 * sigma));
    std::vector<double> kernel(static_cast<std::size_t>(2 * radius + 1));
    double sum = 0.0;
    for (long k = -radius; k <= radius; ++k) {
        const double v = std::exp(-0.5 * static_cast<double>(k * k) / (sigma * sigma));
        kernel[static_cast<std::size_t>(k + radius)] = v;
        sum += v;
    }
    for (double& v : kernel) v /= sum;
    std::vector<double> tmp(image.size());
    for (long r = 0; r < rows; ++r) {
        for (long c = 0; c < cols; ++c) {
            double acc = 0.0;
            for (long k = -radius; k <= radius; ++k) {
                const long x = std::clamp(c + k, 0L, cols - 1);
                acc += kernel[static_cast<std::size_t>(k + radius)] *
                       image[static_cast<std::size_t>(r * cols + x)];
            }
            tmp[static_cast<std::size_t>(r * cols + c)] = acc;
        }
    }
    for (long r = 0; r < rows; ++r) {
        for (long c = 0; c < cols; ++c) {
            double acc = 0.0;
            for (long k = -radius; k <= radius; ++k) {
                const long y = std::clamp(r + k, 0L, rows - 1);
                acc += kernel[static_cast<std::size_t>(k + radius)] *
                       tmp[static_cast<std::size_t>(y * cols + c)];
            }
            image[static_cast<std::size_t>(r * cols + c)] = acc;
        }
    }
}

// Blurs in place by the mean over `length` pixels along (dx, dy) (a camera moving that way),
// sampled at unit steps centred on each pixel, edges repeated.
inline void motion_blur(std::vector<double>& image, long rows, long cols, long length, int dx,
                        int dy) {
    std::vector<double> out(image.size());
    for (long r = 0; r < rows; ++r) {
        for (long c = 0; c < cols; ++c) {
            double acc = 0.0;
            for (long k = 0; k < length; ++k) {
                const long off = k - length / 2;
                const long y = std::clamp(r + off * dy, 0L, rows - 1);
                const long x = std::clamp(c + off * dx, 0L, cols - 1);
                acc += image[static_cast<std::size_t>(y * cols + x)];
            }
            out[static_cast<std::size_t>(r * cols + c)] = acc / static_cast<double>(length);
        }
    }
    image.swap(out);
}

// Adds noise of standard deviation sigma from a fixed generator (the same page every run).
inline void add_noise(std::vector<double>& image, double sigma, std::uint32_t seed = 12345u) {
    std::uint32_t state = seed;
    auto uniform = [&]() {
        state = state * 1664525u + 1013904223u;
        return (static_cast<double>(state >> 8) + 0.5) / 16777216.0;
    };
    for (double& v : image) {
        // Sum of 12 uniforms: near-normal, unit variance.
        double s = -6.0;
        for (int k = 0; k < 12; ++k) s += uniform();
        v += sigma * s;
    }
}

// The filter of a downscale: the mean over each output pixel's footprint (area), or Lanczos with
// three lobes stretched over the footprint, as image tools resample a page to a lower dpi.
enum class Resample { area, lanczos3 };

// A rows x cols float image reduced by `factor` (> 1) to round(rows / factor) x
// round(cols / factor), separably, each output pixel centred on its footprint and the filter's
// weights over the source pixels normalised to 1 (edges repeated).
inline std::vector<double> downscale(const std::vector<double>& image, long rows, long cols,
                                     double factor, Resample filter, long* out_rows,
                                     long* out_cols) {
    const double pi = 3.14159265358979323846;
    auto weight = [&](double x) {  // x in source pixels from the output pixel's centre
        const double u = x / factor;
        if (filter == Resample::area) {
            // The overlap of source pixel [x - 1/2, x + 1/2] with the footprint [-f/2, f/2].
            const double lo = std::max(x - 0.5, -0.5 * factor),
                         hi = std::min(x + 0.5, 0.5 * factor);
            return std::max(0.0, hi - lo);
        }
        if (std::fabs(u) >= 3.0) return 0.0;
        if (u == 0.0) return 1.0;
        return 3.0 * std::sin(pi * u) * std::sin(pi * u / 3.0) / (pi * pi * u * u);
    };
    const double reach = filter == Resample::area ? 0.5 * factor + 1.0 : 3.0 * factor + 1.0;
    // One pass along an axis of n source samples to m output samples.
    auto pass = [&](const std::vector<double>& in, long n, long m, long lines, bool along_rows) {
        std::vector<double> out(static_cast<std::size_t>(m * lines));
        for (long o = 0; o < m; ++o) {
            const double centre = (static_cast<double>(o) + 0.5) * factor - 0.5;
            const long first = static_cast<long>(std::floor(centre - reach));
            const long last = static_cast<long>(std::ceil(centre + reach));
            std::vector<double> w;
            double total = 0.0;
            for (long k = first; k <= last; ++k) {
                w.push_back(weight(static_cast<double>(k) - centre));
                total += w.back();
            }
            for (long l = 0; l < lines; ++l) {
                double acc = 0.0;
                for (long k = first; k <= last; ++k) {
                    const long i = std::clamp(k, 0L, n - 1);
                    const double v = along_rows ? in[static_cast<std::size_t>(i * lines + l)]
                                                : in[static_cast<std::size_t>(l * n + i)];
                    acc += w[static_cast<std::size_t>(k - first)] * v;
                }
                const double v = acc / total;
                if (along_rows) {
                    out[static_cast<std::size_t>(o * lines + l)] = v;
                } else {
                    out[static_cast<std::size_t>(l * m + o)] = v;
                }
            }
        }
        return out;
    };
    const long m_rows = std::lround(static_cast<double>(rows) / factor);
    const long m_cols = std::lround(static_cast<double>(cols) / factor);
    const std::vector<double> across = pass(image, cols, m_cols, rows, false);
    *out_rows = m_rows;
    *out_cols = m_cols;
    return pass(across, rows, m_rows, m_cols, true);
}

inline assess::GrayImage to_gray_image(const std::vector<double>& image, long rows, long cols) {
    assess::GrayImage gray;
    gray.set_size(rows, cols);
    for (long r = 0; r < rows; ++r) {
        for (long c = 0; c < cols; ++c) {
            const double v = std::round(image[static_cast<std::size_t>(r * cols + c)]);
            gray[r][c] = static_cast<unsigned char>(std::clamp(v, 0.0, 255.0));
        }
    }
    return gray;
}

inline assess::GrayImage render(const TextPage& page, double blur_sigma = 0.0) {
    std::vector<double> image = render_float(page);
    gaussian_blur(image, page.rows, page.cols, blur_sigma);
    return to_gray_image(image, page.rows, page.cols);
}

// The page photographed in perspective about a vertical axis: the page point (cx + u, cy + v)
// (cx, cy its centre, before any turn the page has) is shown at (cx + u / w, cy + v / w) with
// w = 1 + g u, so for g > 0 the right side is the farther, shorter one. A text line at
// v = v0 stays straight, shown at the angle atan(g v0) counter-clockwise: the lines of the top
// half turn one way, those of the bottom half the other.
inline assess::GrayImage render_keystone(const TextPage& page, double g) {
    const double cx = 0.5 * static_cast<double>(page.cols),
                 cy = 0.5 * static_cast<double>(page.rows);
    const int n = page.supersample;
    assess::GrayImage gray;
    gray.set_size(page.rows, page.cols);
    for (long r = 0; r < page.rows; ++r) {
        for (long col = 0; col < page.cols; ++col) {
            int hits = 0;
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) {
                    const double x = static_cast<double>(col) + (j + 0.5) / n - cx;
                    const double y = static_cast<double>(r) + (i + 0.5) / n - cy;
                    // The inverse of the map above: w = 1 / (1 - g x).
                    const double w = 1.0 / (1.0 - g * x);
                    if (on_glyph(page, cx + x * w, cy + y * w)) ++hits;
                }
            }
            const double share = static_cast<double>(hits) / (n * n);
            const double v = page.paper + share * (static_cast<double>(page.ink) - page.paper);
            gray[r][col] = static_cast<unsigned char>(std::clamp(std::round(v), 0.0, 255.0));
        }
    }
    return gray;
}

// The keystone page the platforms compare: 350 x 500, text 10 px high, g = 6e-4 (lines from
// about -5 to 5 degrees), as one byte per pixel.
inline constexpr long keystone_rows = 350, keystone_cols = 500;
inline std::vector<unsigned char> keystone_buffer() {
    TextPage page;
    page.rows = keystone_rows;
    page.cols = keystone_cols;
    page.height = 10.0;
    page.margin = 20.0;
    page.supersample = 2;
    const assess::GrayImage gray = render_keystone(page, 6.0e-4);
    std::vector<unsigned char> out;
    out.reserve(static_cast<std::size_t>(keystone_rows * keystone_cols));
    for (long r = 0; r < keystone_rows; ++r) {
        for (long c = 0; c < keystone_cols; ++c) out.push_back(gray[r][c]);
    }
    return out;
}

// The blurred page the platforms compare for merged characters: 300 x 400, text 12 px high with
// gaps of 0.15 of it, under a Gaussian of sigma (2.2 px: letters run together; 0: sharp), as one
// byte per pixel.
inline constexpr long blurred_rows = 300, blurred_cols = 400;
inline std::vector<unsigned char> blurred_buffer(double sigma = 2.2) {
    TextPage page;
    page.rows = blurred_rows;
    page.cols = blurred_cols;
    page.height = 12.0;
    page.gap_share = 0.15;
    page.margin = 20.0;
    page.supersample = 2;
    const assess::GrayImage gray = render(page, sigma);
    std::vector<unsigned char> out;
    out.reserve(static_cast<std::size_t>(blurred_rows * blurred_cols));
    for (long r = 0; r < blurred_rows; ++r) {
        for (long c = 0; c < blurred_cols; ++c) out.push_back(gray[r][c]);
    }
    return out;
}

// Levels as estimate_levels would give them for a page of one paper and one ink.
inline assess::Levels known_levels(unsigned char ink, unsigned char paper, float sigma = 0.0f) {
    assess::Levels levels;
    levels.ink = ink;
    levels.paper = paper;
    levels.noise_sigma = sigma;
    return levels;
}

}  // namespace velmora::test
