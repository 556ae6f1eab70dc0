// Areas made of all-dark grid blocks.
#include "detect/gray.h"
#include "detect/merge_overlapping.h"
#include "detect/region_detectors.h"
#include "detect/scan_uniform_blocks.h"

namespace velmora {

RectList find_dark_regions(const ColorImage& image) {
    return find_dark_regions(image, 50, 20).regions;
}

RegionResult find_dark_regions(const ColorImage& image, int threshold, long block) {
    // Gray values below the threshold become 255 (set), all others 0.
    const GrayImage dark = binarize_by_gray(image, threshold, 255, 0);
    const RectList blocks = scan_uniform_blocks(dark, static_cast<std::uint64_t>(block));
    return RegionResult{merge_overlapping(blocks), static_cast<std::int64_t>(blocks.size())};
}

}  // namespace velmora
