// The steps of estimate_levels: the page at a quarter of its size, the tile grid over it, and
// percentiles of small histograms.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "assess/page_measures.h"

namespace velmora {
namespace assess {

// Side of a cell of Levels::cells in pixels.
inline constexpr long cell_side = 4;

// A histogram of gray values.
using Histogram = std::array<std::int64_t, 256>;

// requires: 0 <= numerator <= denominator, denominator > 0.
// ensures: the smallest value v whose cumulative count reaches ceil(numerator / denominator of
//   the total), at least the first count: the nearest-rank percentile; 0 for an empty histogram.
int percentile(const Histogram& histogram, std::int64_t numerator, std::int64_t denominator);

// ensures: the truncated means of the 4 x 4 cells of gray (a partial last cell averaged over
//   its own pixels), ceil(rows / 4) x ceil(cols / 4).
// throws: std::bad_alloc.
GrayImage cell_means(const GrayImage& gray);

// ensures: the side of the paper map's tiles for a rows x cols page: a multiple of cell_side
//   near a 24th of the shorter side, 16 to 128 pixels.
long tile_side(long rows, long cols);

// requires: cells = cell_means of a rows x cols page, rows and cols > 0.
// ensures: the tile grid of tile_side(rows, cols); per tile the 75th percentile of its cell
//   means (the paper: ink covers less than a quarter of a text tile's cells) and the spread
//   (90th less 10th percentile); background all 0.
// throws: std::bad_alloc.
PaperMap paper_map(const GrayImage& cells, long rows, long cols);

// requires: map from paper_map.
// ensures: marks in map.background the tiles of the background around a photographed page:
//   each 4-connected group of tiles clearly darker than `paper` (below paper - max(32,
//   paper / 4); the caller passes the 75th percentile of all tiles' paper) that reaches the
//   image border and is mostly uniform (two thirds of its tiles or more of spread at most
//   uniform_spread(sigma): a shadow over the page keeps its text, if fainter), kept only when
//   together they cover at least 5 % of the tiles. Returns the number marked.
// throws: std::bad_alloc.
long mark_background(PaperMap& map, int paper, float sigma);

// ensures: the rows that the page-wide statistics sample: one in every row_step(rows, cols),
//   so that a quarter of a million pixels or more are read (every row up to 2^19 pixels, at
//   most one in 64).
long row_step(long rows, long cols);

// ensures: the k-th sampled row, k * step + (7 k mod step): jittered within its band of rows,
//   so that no line pitch that is a multiple of the step hides the text from the samples.
inline long sampled_row(long k, long step) { return k * step + (7 * k) % step; }

// Per column of a page, the paper level and the background mark of its tile in one tile row.
struct TileRow {
    std::vector<unsigned char> paper, background;
    // requires: map of a page of `cols` columns, 0 <= tile_row < map.tile_rows.
    void fill(const PaperMap& map, long tile_row, long cols);
};

// requires: map from paper_map of gray (its background marks, if any, left out), step >= 1.
// ensures: the standard deviation of the paper's noise: the median absolute second difference
//   along the sampled rows, |2 g(x) - g(x-1) - g(x+1)|, over windows of three pixels each
//   within 48 gray levels of their tile's paper (ink and its edges left out) outside the
//   background, read from its histogram with linear interpolation in the bin, divided by
//   0.6745 * sqrt(6) (the median of |N(0, 6 sigma^2)|); 0 without such a window.
// throws: std::bad_alloc.
float noise_sigma(const GrayImage& gray, const PaperMap& map, long step);

// The ink against its paper.
struct InkContrast {
    int contrast = 0;       // 75th percentile of paper - gray over the ink pixels
    float fraction = 0.0f;  // ink pixels over sampled pixels
};

// requires: as noise_sigma.
// The fewest sampled ink pixels that give a contrast.
inline constexpr std::int64_t min_ink_pixels = 64;

// ensures: over the sampled rows outside the background, the ink pixels are those darker than
//   their tile's paper by more than max(16, 3 sigma); the contrast is 0 when they are fewer
//   than min_ink_pixels.
InkContrast ink_contrast(const GrayImage& gray, const PaperMap& map, float sigma, long step);

// ensures: the largest spread of a uniform tile under noise of the given sigma: max(6, 2 sigma),
//   which the 90th less the 10th percentile of 4 x 4 means of that noise (2.56 sigma / 4)
//   stays below.
inline int uniform_spread(float sigma) {
    const float twice = 2.0f * sigma;
    return twice > 6.0f ? (twice < 255.0f ? static_cast<int>(twice) : 255) : 6;
}

}  // namespace assess
}  // namespace velmora
