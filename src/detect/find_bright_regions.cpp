// Areas made of all-bright grid blocks.
#include "detect/gray.h"
#include "detect/merge_overlapping.h"
#include "detect/region_detectors.h"
#include "detect/scan_uniform_blocks.h"

namespace velmora {

RectList find_bright_regions(const ColorImage& image) {
    return find_bright_regions(image, 251, 10).regions;
}

RegionResult find_bright_regions(const ColorImage& image, int threshold, long block) {
    // Gray values at or above the threshold become 255 (set), all others 0.
    const GrayImage bright = binarize_by_gray(image, threshold, 0, 255);
    const RectList blocks = scan_uniform_blocks(bright, static_cast<std::uint64_t>(block));
    return RegionResult{merge_overlapping(blocks), static_cast<std::int64_t>(blocks.size())};
}

}  // namespace velmora
