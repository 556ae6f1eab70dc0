// Edge sharpness of the text: the 10-90 % rise width of the ink edges on sampled rows, along
// four directions, against the text height.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "assess/text_ops.h"

namespace velmora {
namespace assess {
namespace {

// About this many pixels of sampled rows; every row of a small page.
constexpr long sampled_pixels = 1L << 16;
constexpr long min_sampled_rows = 16;
// An edge counts in the direction within 22.5 degrees of its gradient: tan^2(22.5 deg).
constexpr double max_off_axis_squared = 0.17157287525380990;
// Of the local contrast, the least rise an edge must show (thin strokes blurred beyond it and
// noise are left out).
constexpr float min_rise_share = 0.4f;
// The width a sharp edge shows, squared, along the axes and along the diagonals (whose samples
// lie sqrt 2 apart): subtracted from the measured width squared, so that the same physical blur
// gives the same width at any resolution.
constexpr double sampling_width_squared[4] = {1.1, 1.1, 2.4, 2.4};
// Widths below one pixel or a sixteenth of the text height cannot be told apart.
constexpr double min_width_px = 1.0;
constexpr double min_width_share = 1.0 / 16.0;
// A direction needs this many edges to count in the directional ratio.
constexpr std::size_t min_direction_edges = 16;

// Row and column steps of the four directions: along rows, down columns, and the two
// diagonals.
constexpr int step_rows[4] = {0, 1, 1, 1};
constexpr int step_cols[4] = {1, 0, 1, -1};

// The Sobel gradient at (r, c), 1 <= r < rows - 1, 1 <= c < cols - 1.
void sobel(const GrayImage& gray, long r, long c, long& gx, long& gy) {
    const unsigned char* up = &gray[r - 1][0];
    const unsigned char* mid = &gray[r][0];
    const unsigned char* down = &gray[r + 1][0];
    gx = (up[c + 1] + 2L * mid[c + 1] + down[c + 1]) - (up[c - 1] + 2L * mid[c - 1] + down[c - 1]);
    gy = (down[c - 1] + 2L * down[c] + down[c + 1]) - (up[c - 1] + 2L * up[c] + up[c + 1]);
}

// The 10-90 % width, in steps, of the rise from the darker of p = (r, c) and p + (dr, dc) to
// the brighter: the profile is followed while it keeps falling on the dark side and rising on the
// bright side, at most `walk` steps each way. Negative when the rise is below min_rise.
double rise_width(const GrayImage& gray, long r, long c, int dr, int dc, long walk, float min_rise,
                  std::vector<int>& profile) {
    long dark_r = r, dark_c = c, bright_r = r + dr, bright_c = c + dc;
    if (gray[dark_r][dark_c] > gray[bright_r][bright_c]) {
        std::swap(dark_r, bright_r);
        std::swap(dark_c, bright_c);
        dr = -dr;
        dc = -dc;
    }
    // (dr, dc) now points from the dark pixel into the paper.
    auto inside = [&](long y, long x) {
        return y >= 0 && x >= 0 && y < gray.nr() && x < gray.nc();
    };
    long y = dark_r, x = dark_c;
    for (long k = 0; k < walk; ++k) {
        const long ny = y - dr, nx = x - dc;
        if (!inside(ny, nx) || gray[ny][nx] >= gray[y][x]) break;
        y = ny;
        x = nx;
    }
    profile.clear();
    for (;;) {  // from the darkest pixel up to the dark one
        profile.push_back(gray[y][x]);
        if (y == dark_r && x == dark_c) break;
        y += dr;
        x += dc;
    }
    y = bright_r;
    x = bright_c;
    profile.push_back(gray[y][x]);
    for (long k = 0; k < walk; ++k) {
        const long ny = y + dr, nx = x + dc;
        if (!inside(ny, nx) || gray[ny][nx] <= gray[y][x]) break;
        y = ny;
        x = nx;
        profile.push_back(gray[y][x]);
    }
    const float low = static_cast<float>(profile.front());
    const float high = static_cast<float>(profile.back());
    if (high - low < min_rise) return -1.0;
    // Where the rising profile reaches a level, by linear interpolation between samples.
    auto crossing = [&](float level) {
        for (std::size_t i = 0; i + 1 < profile.size(); ++i) {
            const float a = static_cast<float>(profile[i]), b = static_cast<float>(profile[i + 1]);
            if (b >= level)
                return static_cast<double>(i) + static_cast<double>((level - a) / (b - a));
        }
        return static_cast<double>(profile.size() - 1);
    };
    return crossing(low + 0.9f * (high - low)) - crossing(low + 0.1f * (high - low));
}

double median(std::vector<float>& values) {
    const std::size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<long>(mid), values.end());
    const double upper = values[mid];
    if (values.size() % 2 == 1) return upper;
    const double lower = *std::max_element(values.begin(), values.begin() + static_cast<long>(mid));
    return 0.5 * (lower + upper);
}

// The median width with the sampling's share taken out, at least the floor.
// The square root of the median of the corrected squared widths, at least the floor.
double corrected_width(std::vector<float>& squared, double floor) {
    return std::sqrt(std::max(median(squared), floor * floor));
}

// Of the local contrast, the depth below the paper from which a pixel is darkened by the text,
// and from which it lies in a stroke's core.
constexpr float smear_low_share = 0.2f;
constexpr float smear_high_share = 0.7f;
// Fewer darkened runs than this along an axis say nothing of it.
constexpr long min_smear_runs = 64;

// The paper level of the tile of (r, c), or the page's when there is no usable map.
float tile_paper(const PaperMap& m, float page_paper, long r, long c) {
    const long tr = std::min(r / m.tile, m.tile_rows - 1),
               tc = std::min(c / m.tile, m.tile_cols - 1);
    const std::size_t i = static_cast<std::size_t>(tr * m.tile_cols + tc);
    return i < m.paper.size() ? static_cast<float>(m.paper[i]) : page_paper;
}

// The paper level of each of the n pixels of row `line` (or of column `line`), a tile's span at
// a time.
void fill_line_paper(const Levels& levels, long line, bool row, long n, std::vector<float>& out) {
    out.assign(static_cast<std::size_t>(n), levels.paper);
    const PaperMap& m = levels.map;
    if (m.tile <= 0) return;
    for (long k = 0; k < n; k += m.tile) {
        const float p =
            row ? tile_paper(m, levels.paper, line, k) : tile_paper(m, levels.paper, k, line);
        std::fill(out.begin() + k, out.begin() + std::min(n, k + m.tile), p);
    }
}

// Along one line of pixels (n of them, `at(k)` the k-th, `paper(k)` its paper level): adds the
// pixels darkened by the text but not in a stroke's core, and the runs of darkened pixels, of
// the runs at most `longest` long that lie inside the line.
template <typename At, typename Paper>
void count_smear(long n, At at, Paper paper, float ink, long longest, long& mid, long& runs) {
    long start = -1, run_mid = 0;
    // A run ends before k: it counts unless it touches an end of the line (a border or frame)
    // or is longer than a few characters (a band, a rule, a dark area).
    auto close = [&](long k) {
        if (start > 0 && k < n && k - start <= longest) {
            mid += run_mid;
            ++runs;
        }
        start = -1;
    };
    for (long k = 0; k < n; ++k) {
        const float p = paper(k);
        const float contrast = p - ink;
        const float depth = p - static_cast<float>(at(k));
        const bool dark = contrast >= 8.0f && depth > smear_low_share * contrast;
        if (!dark) {
            if (start >= 0) close(k);
            continue;
        }
        if (start < 0) {
            start = k;
            run_mid = 0;
        }
        if (depth <= smear_high_share * contrast) ++run_mid;
    }
    if (start >= 0) close(n);
}

// The width of the text's smear: along sampled rows and along sampled columns, the darkened
// pixels outside the strokes' cores per side of a darkened run, the wider of the two. A blur
// or a smear along one direction spreads the ink into light gray bands that the ink threshold
// no longer takes and whose edges the rise widths therefore never see. 0 when neither axis has
// enough runs.
double smear_width(const GrayImage& gray, const Levels& levels, long row_step, float height) {
    const long rows = gray.nr(), cols = gray.nc();
    long mid = 0, runs = 0;
    double widest = 0.0;
    const long longest = 4 * static_cast<long>(height) + 4;
    std::vector<float> paper;
    for (long r = 1; r <= rows - 3; r += row_step) {
        const unsigned char* g = &gray[r][0];
        fill_line_paper(levels, r, true, cols, paper);
        count_smear(
            cols, [&](long k) { return g[k]; }, [&](long k) { return paper[k]; }, levels.ink,
            longest, mid, runs);
    }
    if (runs >= min_smear_runs) widest = static_cast<double>(mid) / (2.0 * runs);
    mid = 0;
    runs = 0;
    const long wanted =
        std::clamp(sampled_pixels / std::max(1L, rows), std::min(min_sampled_rows, cols), cols);
    const long col_step = std::max(1L, cols / wanted);
    for (long c = col_step / 2; c < cols; c += col_step) {
        fill_line_paper(levels, c, false, rows, paper);
        count_smear(
            rows, [&](long k) { return gray[k][c]; }, [&](long k) { return paper[k]; }, levels.ink,
            longest, mid, runs);
    }
    if (runs >= min_smear_runs) widest = std::max(widest, static_cast<double>(mid) / (2.0 * runs));
    return widest;
}

}  // namespace

Sharpness edge_sharpness(const GrayImage& gray, const Levels& levels, const InkThreshold& threshold,
                         float height) {
    Sharpness result;
    const long rows = gray.nr(), cols = gray.nc();
    if (rows < 4 || cols < 4 || !(height > 0.0f)) return result;
    const long usable = rows - 3;  // rows 1 .. rows - 3, each with the row below it
    const long wanted = std::clamp(sampled_pixels / cols, min_sampled_rows, usable);
    const long step = std::max(1L, usable / wanted);
    std::vector<unsigned char> here(static_cast<std::size_t>(cols)),
        below(static_cast<std::size_t>(cols)), paper(static_cast<std::size_t>(cols));
    // Rises longer than twice the text height are not edges of characters.
    const long walk = 2 * static_cast<long>(height) + 4;
    std::array<std::vector<float>, 4> widths;
    std::vector<int> profile;
    for (long r = 1; r <= rows - 3; r += step) {
        threshold.fill_row(r, here.data());
        threshold.fill_row(r + 1, below.data());
        threshold.fill_paper_row(r, paper.data());
        const unsigned char* g0 = &gray[r][0];
        const unsigned char* g1 = &gray[r + 1][0];
        for (long c = 1; c <= cols - 2; ++c) {
            const bool ink = g0[c] < here[c];
            for (int d = 0; d < 4; ++d) {
                const long qc = c + step_cols[d];
                if (qc < 1 || qc > cols - 2) continue;
                const bool other = step_rows[d] == 0 ? g0[qc] < here[qc] : g1[qc] < below[qc];
                if (ink == other) continue;
                // An edge between the two pixels: its gradient, from both.
                long gx0, gy0, gx1, gy1;
                sobel(gray, r, c, gx0, gy0);
                sobel(gray, r + step_rows[d], qc, gx1, gy1);
                const double gx = static_cast<double>(gx0 + gx1);
                const double gy = static_cast<double>(gy0 + gy1);
                const double along = gx * step_cols[d] + gy * step_rows[d];
                const double across = gx * step_rows[d] - gy * step_cols[d];
                if (along == 0.0 || across * across > max_off_axis_squared * along * along) {
                    continue;
                }
                const float contrast = static_cast<float>(paper[c]) - levels.ink;
                const float min_rise =
                    std::max({min_rise_share * contrast, 4.0f * levels.noise_sigma, 4.0f});
                const double steps =
                    rise_width(gray, r, c, step_rows[d], step_cols[d], walk, min_rise, profile);
                if (steps < 0.0) continue;
                // Steps along the direction, projected on the gradient: the width across the
                // edge in pixels.
                const double norm = std::sqrt(gx * gx + gy * gy);
                widths[static_cast<std::size_t>(d)].push_back(
                    static_cast<float>(steps * std::fabs(along) / norm));
            }
        }
    }
    // Each width squared less its direction's sampling share.
    std::vector<float> all;
    for (std::size_t d = 0; d < 4; ++d) {
        for (float& w : widths[d]) {
            w = static_cast<float>(static_cast<double>(w) * w - sampling_width_squared[d]);
        }
        all.insert(all.end(), widths[d].begin(), widths[d].end());
    }
    if (all.empty()) return result;
    const double floor = std::max(min_width_px, min_width_share * static_cast<double>(height));
    const double edges = corrected_width(all, floor);
    const double smear = smear_width(gray, levels, step, height);
    const double width = std::max(edges, smear);
    result.overall = static_cast<float>(static_cast<double>(height) / width);
    // Each direction against the one across it: blur along one way widens the edges whose
    // gradient points that way and leaves those across them sharp.
    result.directional = 1.0f;
    for (std::size_t d = 0; d < 4; d += 2) {
        if (widths[d].size() < min_direction_edges || widths[d + 1].size() < min_direction_edges) {
            continue;
        }
        const double a = corrected_width(widths[d], floor);
        const double b = corrected_width(widths[d + 1], floor);
        result.directional =
            std::min(result.directional, static_cast<float>(std::min(a, b) / std::max(a, b)));
    }
    // A smear wider than the edges the rise widths measured: the strokes across a motion are
    // smeared, those along it sharp.
    if (smear > edges) {
        result.directional = std::min(result.directional, static_cast<float>(edges / smear));
    }
    return result;
}

}  // namespace assess
}  // namespace velmora
