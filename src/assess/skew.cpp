// The angle of the text lines: the rotation whose projection profile of the characters' centres
// is the most peaked, searched coarse to fine.
#include <algorithm>
#include <cmath>
#include <vector>

#include "assess/text_ops.h"

namespace velmora {
namespace assess {
namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double max_degrees = 15.0;
constexpr std::size_t min_characters = 8;
// Enough centres for a sharp profile; more only cost time.
constexpr std::size_t max_centres = 8192;

// Sine and cosine of |x| <= 0.3 by their Taylor series: only additions and multiplications, so
// the same bits on every platform (libm's may differ in the last place).
double series_sin(double x) {
    const double x2 = x * x;
    return x * (1.0 -
                x2 / 6.0 *
                    (1.0 - x2 / 20.0 * (1.0 - x2 / 42.0 * (1.0 - x2 / 72.0 * (1.0 - x2 / 110.0)))));
}

double series_cos(double x) {
    const double x2 = x * x;
    return 1.0 -
           x2 / 2.0 * (1.0 - x2 / 12.0 * (1.0 - x2 / 30.0 * (1.0 - x2 / 56.0 * (1.0 - x2 / 90.0))));
}

struct Centre {
    double x;
    double y;
    std::size_t strip;  // which vertical strip of the page it lies in
};

// The bins of the profiles: counts kept at zero between calls, and the bins a call touched.
struct Profile {
    std::vector<double> counts;
    std::vector<std::size_t> touched;
};

// How peaked the profiles of the centres are across lines at `degrees`: per vertical strip, the
// histogram of their distances along the lines' normal in bins of width `bin`, each centre
// shared between its two nearest bins; the sum of the squared bin counts over all strips.
// Strips let a coarse step keep its lines together over a strip's width, and columns of text
// whose lines do not line up each count on their own. Only the bins the centres touch are
// visited, so the work follows the centres, not the page's size.
double peakedness(const std::vector<Centre>& centres, std::size_t strips, double low_x,
                  double high_x, double low_y, double high_y, double degrees, double bin,
                  Profile& profile) {
    const double a = degrees * pi / 180.0;
    const double s = series_sin(a), c = series_cos(a);
    // A line at angle a (counter-clockwise, rows downwards) runs along (cos a, -sin a), so
    // y cos a + x sin a is constant on it; its least value over the centres' box is at a corner.
    const double low = low_y * c + std::min(low_x * s, high_x * s);
    const double high = high_y * c + std::max(low_x * s, high_x * s);
    const auto per_strip = static_cast<std::size_t>((high - low) / bin) + 2;
    if (profile.counts.size() < per_strip * strips) profile.counts.resize(per_strip * strips, 0.0);
    profile.touched.clear();
    const double scale = 1.0 / bin;
    for (const Centre& p : centres) {
        // Within [0, per_strip - 2] also where rounding puts a centre a hair outside the box.
        const double u =
            std::clamp((p.y * c + p.x * s - low) * scale, 0.0, static_cast<double>(per_strip - 2));
        const auto k = static_cast<std::size_t>(u);
        const double f = u - static_cast<double>(k);
        const std::size_t at = p.strip * per_strip + k;
        double* bins = &profile.counts[at];
        // A bin's first share marks it touched (a share of 0 leaves it at 0 and unmarked).
        if (bins[0] == 0.0) profile.touched.push_back(at);
        bins[0] += 1.0 - f;
        if (bins[1] == 0.0) profile.touched.push_back(at + 1);
        bins[1] += f;
    }
    double sum = 0.0;
    for (std::size_t at : profile.touched) {
        const double v = profile.counts[at];
        sum += v * v;
        profile.counts[at] = 0.0;
    }
    return sum;
}

}  // namespace

float skew_degrees(const std::vector<InkComponent>& characters, float height) {
    if (characters.size() < min_characters || !(height > 0.0f)) return 0.0f;
    const double h = static_cast<double>(height);
    // The centres' box.
    double low_x = 0.0, high_x = 0.0, low_y = 0.0, high_y = 0.0;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const InkComponent& ch = characters[i];
        const double x = 0.5 * (ch.left + ch.right), y = 0.5 * (ch.top + ch.bottom);
        if (i == 0 || x < low_x) low_x = x;
        if (i == 0 || x > high_x) high_x = x;
        if (i == 0 || y < low_y) low_y = y;
        if (i == 0 || y > high_y) high_y = y;
    }
    const double extent = std::max(1.0, high_x - low_x);
    // Every k-th character, spread over the whole page, in strips `strip_width` wide.
    auto centres_of = [&](std::size_t most, double strip_width) {
        const std::size_t every = (characters.size() + most - 1) / most;
        std::vector<Centre> centres;
        centres.reserve(characters.size() / every + 1);
        for (std::size_t i = 0; i < characters.size(); i += every) {
            const InkComponent& ch = characters[i];
            const double x = 0.5 * (ch.left + ch.right), y = 0.5 * (ch.top + ch.bottom);
            centres.push_back({x, y, static_cast<std::size_t>((x - low_x) / strip_width)});
        }
        return centres;
    };
    // Each stage: its step and range of angles, its strips' width and its bins' width. A step
    // moves the ends of a strip's lines by strip width * step * pi / 180: the bins are at least
    // that wide, so that the true angle's peak is in view of the nearest step, and no narrower
    // than a quarter of the text height, which the centres of one line scatter over (half of it
    // in the coarse stage, whose strips hold few centres each).
    struct Stage {
        double step;
        double half_range;
        double strip_width;
        double least_bin;  // in text heights
        std::size_t most;
    };
    // At most 64 strips: text a few pixels high on a wide page keeps the bins few.
    const Stage stages[] = {{1.0, max_degrees, std::max(32.0 * h, extent / 64.0), 0.5, 2048},
                            {0.1, 1.0, extent + 1.0, 0.25, max_centres},
                            {0.02, 0.1, extent + 1.0, 0.25, max_centres}};
    Profile profile;
    double best = 0.0;
    for (const Stage& stage : stages) {
        const std::vector<Centre> centres = centres_of(stage.most, stage.strip_width);
        const auto strips = static_cast<std::size_t>(extent / stage.strip_width) + 1;
        const double bin =
            std::max({1.0, stage.least_bin * h,
                      std::min(stage.strip_width, extent) * stage.step * pi / 180.0});
        const long steps = static_cast<long>(stage.half_range / stage.step + 0.5);
        const double centre = best;
        double best_score = -1.0;
        for (long k = -steps; k <= steps; ++k) {
            const double degrees = centre + static_cast<double>(k) * stage.step;
            if (degrees < -max_degrees - 1e-9 || degrees > max_degrees + 1e-9) continue;
            const double score =
                peakedness(centres, strips, low_x, high_x, low_y, high_y, degrees, bin, profile);
            // Ties go to the angle nearer to level.
            if (score > best_score ||
                (score == best_score && std::fabs(degrees) < std::fabs(best))) {
                best_score = score;
                best = degrees;
            }
        }
    }
    return static_cast<float>(best);
}

}  // namespace assess
}  // namespace velmora
