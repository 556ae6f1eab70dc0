// Folds each block rectangle into the earliest region it touches.
#include "detect/merge_overlapping.h"

namespace velmora {

void merge_into(RectList& regions, const dlib::rectangle& rect) {
    for (dlib::rectangle& region : regions) {
        // A non-empty intersection is the same test as a non-zero area, without the risk of
        // the area product wrapping around.
        if (!region.intersect(rect).is_empty()) {
            region = region + rect;
            return;
        }
    }
    regions.push_back(rect);
}

RectList merge_overlapping(const RectList& rects) {
    RectList regions;
    for (const dlib::rectangle& rect : rects) merge_into(regions, rect);
    return regions;
}

}  // namespace velmora
