// Dark-region and bright-region detectors: threshold, block scan, merge.
#pragma once

#include <cstdint>

#include "image_types.h"

namespace velmora {

// A region detector's regions and the number of qualifying blocks they were merged from.
struct RegionResult {
    RectList regions;
    std::int64_t blocks = 0;
};

// ensures: the merged block-side grid blocks whose pixels all have a gray value below
//   threshold, and how many blocks qualified.
// throws: std::bad_alloc.
RegionResult find_dark_regions(const ColorImage& image, int threshold, long block);

// ensures: the merged block-side grid blocks whose pixels all have a gray value of threshold
//   or more, and how many blocks qualified.
// throws: std::bad_alloc.
RegionResult find_bright_regions(const ColorImage& image, int threshold, long block);

// ensures: the merged 20-pixel grid blocks whose pixels all have gray value 0..49.
// throws: std::bad_alloc.
RectList find_dark_regions(const ColorImage& image);

// ensures: the merged 10-pixel grid blocks whose pixels all have gray value 251..255.
// throws: std::bad_alloc.
RectList find_bright_regions(const ColorImage& image);

}  // namespace velmora
