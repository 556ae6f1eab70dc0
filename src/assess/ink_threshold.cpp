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

void InkThreshold::fill_paper_row(long r, unsigned char* row) const { interpolate(paper_, r, row); }

void InkThreshold::interpolate(const std::vector<float>& tiles, long r, unsigned char* row) const {
    if (cols_ <= 0) return;
    // In page pixels, tile centres sit at tile * (k + 1/2) - 1/2 and the centre of row or column
    // i of the image at scale s at s * (i + 1/2) - 1/2. A pixel takes the lowest value of the
    // (up to four) tiles whose centres surround it: at a shadow's sharp edge the shadowed paper
    // keeps its own low threshold instead of a blend that would make it ink.
    const float side = static_cast<float>(tile_);
    const float s = static_cast<float>(scale_);
    const float ty = s * (static_cast<float>(r) + 0.5f) / side - 0.5f;
    const long t0 = std::clamp(static_cast<long>(std::floor(ty)), 0L, tile_rows_ - 1);
    const long t1 = std::clamp(static_cast<long>(std::floor(ty)) + 1, 0L, tile_rows_ - 1);
    auto at = [&](long tc) {
        const long k = std::clamp(tc, 0L, tile_cols_ - 1);
        return std::min(tiles[static_cast<std::size_t>(t0 * tile_cols_ + k)],
                        tiles[static_cast<std::size_t>(t1 * tile_cols_ + k)]);
    };
    auto byte = [](float v) {
        return static_cast<unsigned char>(std::clamp(std::floor(v + 0.5f), 0.0f, 255.0f));
    };
    // Columns whose position s * (c + 1/2) / tile - 1/2 lies in [k, k + 1) sit between the
    // centres k and k + 1 (k = -1 before the first).
    long c = 0;
    for (long k = -1; k < tile_cols_ && c < cols_; ++k) {
        const unsigned char value = byte(std::min(at(k), at(k + 1)));
        // The first column at or past centre k + 1, s * (2c + 1) >= tile * (2k + 3), in
        // integers.
        const long limit = k + 1 < tile_cols_
                               ? std::min(cols_, (tile_ * (2 * k + 3) + scale_ - 1) / (2 * scale_))
                               : cols_;
        for (; c < limit; ++c) row[c] = value;
    }
}

}  // namespace assess
}  // namespace velmora
