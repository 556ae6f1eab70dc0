// Greedy first-fit merge of rectangles into regions.
#pragma once

#include "image_types.h"

namespace velmora {

// ensures: in one pass over rects in order, each rectangle is joined (smallest common
//   rectangle) into the first region it overlaps, or else appended as a new region. Rectangles
//   overlap when their inclusive intersection is not empty. Regions are never re-compared, so
//   the result may hold overlapping regions.
// throws: std::bad_alloc.
RectList merge_overlapping(const RectList& rects);

}  // namespace velmora
