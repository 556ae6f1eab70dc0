// The steps of measure_light: glare, shadows and lighting, the page's edges, specks.
#pragma once

#include <cstdint>
#include <vector>

#include "assess/page_measures.h"

namespace velmora {
namespace assess {

// Located areas and the pixels they cover.
struct Areas {
    std::vector<dlib::rectangle> rects;  // inclusive bounds, in pixels
    std::int64_t pixels = 0;
};

// A cell mean at or above it is saturated.
inline constexpr int saturated_level = 250;
// Paper at or above it is white: saturated areas on it are no glare.
inline constexpr int white_paper_level = 240;

// requires: levels from estimate_levels of a rows x cols page.
// ensures: the glare: on a page whose paper is below white_paper_level, the 8-connected groups
//   of saturated cells of 16 cells or more whose surrounding tiles (those within one tile of
//   the group's box and wholly outside it) have a median paper below white_paper_level; their
//   boxes and the pixels of their cells. None on white paper.
// throws: std::bad_alloc.
Areas find_glare(const Levels& levels, long rows, long cols);

// How the paper's light varies over the page.
struct Shadows {
    float spread = 0.0f;  // (95th - 5th percentile) / 95th percentile of the lit tiles' paper
    Areas dark;           // 8-connected groups of shadowed tiles
};

// requires: levels from estimate_levels of a rows x cols page.
// ensures: over the lit tiles (neither background nor next to it), the spread of their paper
//   and the shadowed ones: paper below min((paper + ink) / 2, 85 % of the paper), where a
//   global threshold turns the paper into ink.
// throws: std::bad_alloc.
Shadows find_shadows(const Levels& levels, long rows, long cols);

// requires: as find_shadows.
// ensures: with a background marked, the edges whose outermost row or column of cells is paper
//   (at or above the middle of the paper and the background levels) over an eighth or more of
//   its length; 0 without a background.
std::uint32_t document_cutoff(const Levels& levels, long rows, long cols);

// The dark bands along the image's edges.
struct DarkBorders {
    std::int32_t width[4] = {0, 0, 0, 0};  // pixels: left, top, right, bottom
};

// requires: levels from estimate_levels of a rows x cols page.
// ensures: per edge, the width of the band of cells darker than min((paper + ink) / 2, 85 % of
//   the paper) that runs in from it: the nearest-rank median over the cell rows (for the left
//   and right edges) or columns (top and bottom) of the run of such cells from the edge, in
//   pixels (the last cell row or column may be partial); 0 where half the lines start on
//   lighter cells.
// throws: std::bad_alloc.
DarkBorders find_dark_borders(const Levels& levels, long rows, long cols);

// The smallest gray distance of a speck from all its eight neighbours.
inline constexpr int speck_distance = 40;

// ensures: specks per million interior pixels: pixels more than max(speck_distance, 3 sigma)
//   above all eight neighbours or below all of them; 0 for a page under 3 x 3 pixels.
// throws: std::bad_alloc.
float speck_density(const GrayImage& gray, float sigma);

}  // namespace assess
}  // namespace velmora
