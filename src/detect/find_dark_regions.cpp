// Areas made of all-dark 20-pixel blocks.
#include "detect/gray.h"
#include "detect/merge_overlapping.h"
#include "detect/region_detectors.h"
#include "detect/scan_uniform_blocks.h"

namespace velmora {

RectList find_dark_regions(const ColorImage& image) {
    // Gray values below 50 become 255 (set), all others 0.
    const GrayImage dark = binarize_by_gray(image, 50, 255, 0);
    const RectList blocks = scan_uniform_blocks(dark, 20);
    return merge_overlapping(blocks);
}

}  // namespace velmora
