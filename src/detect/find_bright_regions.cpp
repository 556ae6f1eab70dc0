// Areas made of all-bright 10-pixel blocks.
#include "detect/gray.h"
#include "detect/merge_overlapping.h"
#include "detect/region_detectors.h"
#include "detect/scan_uniform_blocks.h"

namespace velmora {

RectList find_bright_regions(const ColorImage& image) {
    // Gray values of 251 and more become 255 (set), all others 0.
    const GrayImage bright = binarize_by_gray(image, 251, 0, 255);
    const RectList blocks = scan_uniform_blocks(bright, 10);
    return merge_overlapping(blocks);
}

}  // namespace velmora
