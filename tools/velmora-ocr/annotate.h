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

// ensures: an RGB copy of image (gray expanded) with a legend of the four detector kinds (and
//   of the finding kinds among the records: glare, shadow, text cut off) in its bottom right
//   corner (when it fits) and then, drawn over it, the outline of every record: the pixels on
//   the border of the inclusive rectangle x..x+width, y..y+height, clipped to the image.
//   Impulse noise also gets a wider ring around its square, so that a speck can be found; a
//   finding's border is drawn inwards 1 + 2 x (cols / 800, at least 1) pixels thick, under the
//   defects' outlines.
// throws: std::bad_alloc.
Image annotate(const Image& image, const std::vector<DefectRecord>& records);

}  // namespace velmora::cli
