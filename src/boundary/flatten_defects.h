// Turns the dispatcher's groups into the flat record block handed to the host.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "detect/defect_group.h"
#include "detect/impulse_rows.h"

namespace velmora {

// A record block and its number of 20-byte records.
struct DefectBlock {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t count = 0;
};

// ensures: one record per rectangle, groups in list order and rectangles in group order:
//   x = left, y = top, width = right - left, height = bottom - top, kind = report_code(tag).
//   The block is a byte array from the global operator new[], never null.
// throws: std::bad_array_new_length when count * 20 overflows; std::bad_alloc.
DefectBlock flatten_defects(const std::vector<DefectGroup>& groups);

// ensures: flatten_defects of the groups with the impulse-noise group of `impulses` in front
//   (no group when it is empty), each record written once, straight into the block.
// throws: as flatten_defects.
DefectBlock flatten_defects(const ImpulseList& impulses, const std::vector<DefectGroup>& groups);

}  // namespace velmora
