// Folds each block rectangle into the earliest region it touches.
#include "detect/merge_overlapping.h"

namespace velmora {

RectList merge_overlapping(const RectList& rects) {
    RectList regions;
    for (const dlib::rectangle& rect : rects) {
        bool consumed = false;
        for (dlib::rectangle& region : regions) {
            // A non-empty intersection is the same test as a non-zero area, without the risk of
            // the area product wrapping around.
            if (!region.intersect(rect).is_empty()) {
                region = region + rect;
                consumed = true;
                break;
            }
        }
        if (!consumed) regions.push_back(rect);
    }
    return regions;
}

}  // namespace velmora
