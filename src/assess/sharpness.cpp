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
    result.overall = static_cast<float>(static_cast<double>(height) / corrected_width(all, floor));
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
    return result;
}

}  // namespace assess
}  // namespace velmora
