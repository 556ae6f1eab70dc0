// The local ink threshold: a share of the contrast below the paper around each pixel.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "assess/text_ops.h"

namespace velmora {
namespace assess {
namespace {

// Paper this close to the ink, or darker, leaves nothing to call ink: a dark border band or a
// black area has no text on it that could be told from its own background.
constexpr float min_local_contrast = 8.0f;
// Ink is what lies deeper below the paper than this share of the contrast: less than half, so
// that strokes thinner than a pixel, which no pixel shows at full ink, still count; at least
// three noise sigmas while that stays within half the contrast.
constexpr float depth_share = 0.35f;

// The threshold for one paper level.
float threshold_for(float ink, float paper, float sigma) {
    const float contrast = paper - ink;
    if (contrast < min_local_contrast) return 0.0f;
    const float depth = std::max(depth_share * contrast, std::min(0.5f * contrast, 3.0f * sigma));
    return paper - depth;
}

}  // namespace

InkThreshold::InkThreshold(const Levels& levels, long rows, long cols, long scale)
    : cols_((cols + scale - 1) / scale), scale_(scale) {
    const PaperMap& map = levels.map;
    const bool usable = map.tile > 0 && rows > 0 && cols > 0 &&
                        map.tile_rows == (rows + map.tile - 1) / map.tile &&
                        map.tile_cols == (cols + map.tile - 1) / map.tile &&
                        map.paper.size() == static_cast<std::size_t>(map.tile_rows * map.tile_cols);
    // A mean of scale x scale pixels has 1 / scale of their noise.
    const float sigma = levels.noise_sigma / static_cast<float>(scale);
    if (usable) {
        tile_ = map.tile;
        tile_rows_ = map.tile_rows;
        tile_cols_ = map.tile_cols;
        paper_.reserve(map.paper.size());
        threshold_.reserve(map.paper.size());
        for (unsigned char p : map.paper) {
            const float t = threshold_for(levels.ink, static_cast<float>(p), sigma);
            paper_.push_back(static_cast<float>(p));
            threshold_.push_back(t);
            if (t > 0.0f) any_contrast_ = true;
        }
    } else {
        tile_ = std::max(rows, cols) + 1;
        tile_rows_ = 1;
        tile_cols_ = 1;
        const float t = threshold_for(levels.ink, levels.paper, sigma);
        paper_.assign(1, levels.paper);
        threshold_.assign(1, t);
        any_contrast_ = t > 0.0f;
    }
}

void InkThreshold::fill_row(long r, unsigned char* row) const { interpolate(threshold_, r, row); }

void InkThreshold::fill_paper_row(long r, unsigned char* row) const {
    interpolate(paper_, r, row);
}

void InkThreshold::interpolate(const std::vector<float>& tiles, long r, unsigned char* row) const {
    if (cols_ <= 0) return;
    // In page pixels, tile centres sit at tile * (k + 1/2) - 1/2 and the centre of row or column
    // i of the image at scale s at s * (i + 1/2) - 1/2; between two tile centres the values
    // blend linearly, beyond the outer centres they stay.
    const float side = static_cast<float>(tile_);
    const float s = static_cast<float>(scale_);
    float ty = (s * (static_cast<float>(r) + 0.5f)) / side - 0.5f;
    ty = std::clamp(ty, 0.0f, static_cast<float>(tile_rows_ - 1));
    const long t0 = static_cast<long>(ty);
    const long t1 = std::min(t0 + 1, tile_rows_ - 1);
    const float fy = ty - static_cast<float>(t0);
    // The value at each tile centre of this row, in 1/65536 of a gray level.
    auto at = [&](long tc) {
        const float a = tiles[static_cast<std::size_t>(t0 * tile_cols_ + tc)];
        const float b = tiles[static_cast<std::size_t>(t1 * tile_cols_ + tc)];
        const float v = std::clamp(a + (b - a) * fy, 0.0f, 255.0f);
        return static_cast<std::int32_t>(v * 65536.0f);
    };
    auto byte = [](std::int32_t value) { return static_cast<unsigned char>((value + 32768) >> 16); };
    // Column i lies at tile position u(i) = s * (i + 1/2) / tile - 1/2.
    auto position = [&](long i) { return s * (static_cast<float>(i) + 0.5f) / side - 0.5f; };
    std::int32_t left = at(0);
    long c = 0;
    for (; c < cols_ && position(c) <= 0.0f; ++c) row[c] = byte(left);
    for (long tc = 0; tc + 1 < tile_cols_ && c < cols_; ++tc) {
        const std::int32_t right = at(tc + 1);
        // Fixed-point steps: whole 1/65536 units, the same on every platform.
        const float per_column = s / side;  // tile positions per column
        const auto step = static_cast<std::int32_t>(static_cast<float>(right - left) * per_column);
        std::int32_t value = left + static_cast<std::int32_t>(
                                        static_cast<float>(right - left) *
                                        (position(c) - static_cast<float>(tc)));
        for (; c < cols_ && position(c) <= static_cast<float>(tc + 1); ++c) {
            row[c] = byte(value);
            value += step;
        }
        left = right;
    }
    for (; c < cols_; ++c) row[c] = byte(left);
}

}  // namespace assess
}  // namespace velmora
