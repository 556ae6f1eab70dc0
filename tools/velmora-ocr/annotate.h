// Annotated copies of checked images: every defect outlined in its kind's colour, and a legend.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "image.h"
#include "velmora_ocr_core.h"

namespace velmora::cli {

using Rgb = std::array<unsigned char, 3>;

// The outline colour of a defect kind.
Rgb kind_colour(std::int32_t kind);

// ensures: an RGB copy of image (gray expanded) with the outline of every record: the pixels on
//   the border of the inclusive rectangle x..x+width, y..y+height, clipped to the image.
//   Impulse noise also gets a wider ring around its square, so that a speck can be found; a
//   finding (glare, shadow, text cut off) gets a border reaching 2 x (cols / 800, at least 1)
//   pixels further inwards, drawn under the defects' outlines. A legend of the four detector
//   kinds (and of the finding kinds among the records) lies wholly inside the picture, a
//   padding from its edges, in the first corner (bottom right, bottom left, top right, top
//   left) that no outline crosses (else bottom right, under the outlines); a picture smaller
//   than the legend at its smallest (about 100 x 50 pixels) gets none.
// throws: std::bad_alloc.
Image annotate(const Image& image, const std::vector<DefectRecord>& records);

}  // namespace velmora::cli
