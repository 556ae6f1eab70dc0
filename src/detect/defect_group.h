// The kinds of defect and the per-detector result that the dispatcher gathers.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "image_types.h"

namespace velmora {

// Each kind's internal tag. The code reported to the host equals the tag, except for dark
// regions (tag 0, code 2); see report_code().
enum class DefectKind : std::int32_t {
    DarkRegion = 0,
    ImpulseNoise = 1,
    Blur = 3,
    BrightRegion = 4,
};

// The code a record carries for a group tag: 0 gives 2, every other tag gives itself.
constexpr std::int32_t report_code(std::int32_t tag) {
    return tag == static_cast<std::int32_t>(DefectKind::DarkRegion) ? 2 : tag;
}

// What one detector found: its kind's tag and its rectangles in the detector's order (never
// empty).
struct DefectGroup {
    std::int32_t tag;
    RectList rects;
};

// Appends what a detector found as one group of its kind; an empty list adds no group.
inline void add_group(std::vector<DefectGroup>& groups, DefectKind kind, RectList rects) {
    if (rects.empty()) return;
    groups.push_back(DefectGroup{static_cast<std::int32_t>(kind), std::move(rects)});
}

}  // namespace velmora
