// The dispatcher: runs the detectors a mode selects and gathers their results.
#pragma once

#include <cstdint>
#include <vector>

#include "detect/defect_group.h"
#include "image_types.h"

namespace velmora {

// ensures: runs, in this order and each independently, impulse noise (mode 1), dark regions (2),
//   blur (3) and bright regions (4); a mode above 100 runs all four, any other mode none.
//   Returns one group per detector that found something, in running order. The blur group holds
//   the rectangle (0, 0, cols, rows). The image is not changed.
// throws: std::bad_alloc.
std::vector<DefectGroup> collect_defects(const ColorImage& image, std::int32_t mode);

}  // namespace velmora
