// Dark-region and bright-region detectors: threshold, block scan, merge.
#pragma once

#include "image_types.h"

namespace velmora {

// ensures: the merged 20-pixel grid blocks whose pixels all have gray value 0..49.
// throws: std::bad_alloc.
RectList find_dark_regions(const ColorImage& image);

// ensures: the merged 10-pixel grid blocks whose pixels all have gray value 251..255.
// throws: std::bad_alloc.
RectList find_bright_regions(const ColorImage& image);

}  // namespace velmora
