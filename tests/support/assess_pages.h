// Pages with known truth for the readiness measures: paper of a known level and noise, text-like
// ink of a known level, shading, glare, specks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "image_types.h"

namespace velmora::test {

// A deterministic generator (the same numbers on every platform): 64-bit LCG, top bits.
class Numbers {
  public:
    explicit Numbers(std::uint64_t seed) : state_(seed * 2862933555777941757ull + 3037000493ull) {}
    // Uniform in [0, 1).
    double uniform() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state_ >> 11) / 9007199254740992.0;
    }
    // Close to a standard normal: the sum of 12 uniforms less 6 (no library function involved).
    double normal() {
        double sum = 0;
        for (int k = 0; k < 12; ++k) sum += uniform();
        return sum - 6.0;
    }

  private:
    std::uint64_t state_;
};

inline GrayImage plain_page(long rows, long cols, unsigned char level) {
    GrayImage page;
    page.set_size(rows, cols);
    for (long r = 0; r < rows; ++r) {
        for (long c = 0; c < cols; ++c) page[r][c] = level;
    }
    return page;
}

inline unsigned char clamp_gray(double v) {
    return static_cast<unsigned char>(std::clamp(v + 0.5, 0.0, 255.0));
}

// Lines of text-like ink: "characters" of height `height` (vertical stems with a bar on top and
// at the bottom, in a few shapes), `height / 5` wide strokes, in lines `2 height` apart, across
// the box top..bottom, left..right.
inline void draw_text(GrayImage& page, long top, long left, long bottom, long right, long height,
                      unsigned char ink) {
    const long stroke = std::max(1L, height / 5);
    const long width = std::max(3L, height * 3 / 5);
    long n = 0;
    for (long y = top; y + height <= bottom; y += 2 * height) {
        for (long x = left; x + width <= right; x += width + stroke + 1, ++n) {
            if (n % 7 == 6) continue;  // a space between words
            for (long r = y; r < y + height; ++r) {
                for (long c = x; c < x + width; ++c) {
                    const bool stem = c < x + stroke || (n % 3 == 0 && c >= x + width - stroke);
                    const bool bar = (n % 2 == 0 && r < y + stroke) || r >= y + height - stroke;
                    if (stem || bar) page[r][c] = ink;
                }
            }
        }
    }
}

// Adds Gaussian noise of standard deviation sigma to every pixel (rounded, clamped).
inline void add_noise(GrayImage& page, double sigma, std::uint64_t seed) {
    Numbers numbers(seed);
    for (long r = 0; r < page.nr(); ++r) {
        for (long c = 0; c < page.nc(); ++c)
            page[r][c] = clamp_gray(page[r][c] + sigma * numbers.normal());
    }
}

// Multiplies the box's pixels by `factor` (a shadow below 1).
inline void shade(GrayImage& page, long top, long left, long bottom, long right, double factor) {
    for (long r = std::max(0L, top); r <= std::min(page.nr() - 1, bottom); ++r) {
        for (long c = std::max(0L, left); c <= std::min(page.nc() - 1, right); ++c) {
            page[r][c] = clamp_gray(page[r][c] * factor);
        }
    }
}

inline void fill(GrayImage& page, long top, long left, long bottom, long right, unsigned char v) {
    for (long r = top; r <= bottom; ++r) {
        for (long c = left; c <= right; ++c) page[r][c] = v;
    }
}

// Sets a share `density` of the pixels (chosen at random) to 0 or 255, half each.
inline long salt_and_pepper(GrayImage& page, double density, std::uint64_t seed) {
    Numbers numbers(seed);
    long changed = 0;
    for (long r = 0; r < page.nr(); ++r) {
        for (long c = 0; c < page.nc(); ++c) {
            if (numbers.uniform() < density) {
                page[r][c] = numbers.uniform() < 0.5 ? 0 : 255;
                ++changed;
            }
        }
    }
    return changed;
}

// The page as an interleaved buffer of 1 or 3 bytes per pixel (equal channels).
inline std::vector<unsigned char> buffer_of(const GrayImage& page, int bytes_per_pixel) {
    std::vector<unsigned char> out;
    out.reserve(static_cast<std::size_t>(page.nr() * page.nc() * bytes_per_pixel));
    for (long r = 0; r < page.nr(); ++r) {
        for (long c = 0; c < page.nc(); ++c) {
            for (int k = 0; k < bytes_per_pixel; ++k) out.push_back(page[r][c]);
        }
    }
    return out;
}

}  // namespace velmora::test
