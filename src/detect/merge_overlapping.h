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

// One step of merge_overlapping: folds rect into the first region it overlaps, replacing that
// region with the smallest rectangle holding both, or appends it as a new region.
// throws: std::bad_alloc.
void merge_into(RectList& regions, const dlib::rectangle& rect);

}  // namespace velmora
