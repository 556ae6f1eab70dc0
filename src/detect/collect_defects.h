// The dispatcher: runs the detectors a mode selects and gathers their results.
#pragma once

#include <cstdint>
#include <vector>

#include "detect/defect_group.h"
#include "detect/settings.h"
#include "detect/simd_path.h"
#include "image_types.h"

namespace velmora {

// The detectors a request runs.
struct ScanRequest {
    bool impulse = false;
    bool dark = false;
    bool blur = false;
    bool bright = false;
    bool count = false;                   // count the dark and bright pixels as well
    SimdPath simd = SimdPath::automatic;  // the fused pass's instruction set (tests force one)
};

// ensures: impulse noise for mode 1, dark regions for 2, blur for 3, bright regions for 4, all
//   four for a mode above 100, none otherwise.
constexpr ScanRequest detectors_for_mode(std::int32_t mode) {
    const bool all = mode > 100;
    return ScanRequest{mode == 1 || all, mode == 2 || all, mode == 3 || all, mode == 4 || all};
}

// The blur group's one rectangle: right and bottom lie one past the image, so that the report
// gives its width and height.
inline dlib::rectangle blur_rectangle(long rows, long cols) {
    return dlib::rectangle(0, 0, cols, rows);
}

// ensures: runs, in this order and each independently, impulse noise (mode 1), dark regions (2),
//   blur (3) and bright regions (4); a mode above 100 runs all four, any other mode none.
//   Returns one group per detector that found something, in running order. The blur group holds
//   the rectangle (0, 0, cols, rows). The image is not changed.
// throws: std::bad_alloc.
std::vector<DefectGroup> collect_defects(const ColorImage& image, std::int32_t mode);

// The groups of one analysis and what its detectors measured.
struct ScoredGroups {
    std::vector<DefectGroup> groups;
    DetectScores scores;
};

// ensures: collect_defects with the thresholds and block sides of settings, and the scores:
//   the blur variance, the impulse record count and the block counts of the detectors that
//   ran; the pixel counts are left at 0 (count_gray_pixels measures them).
// throws: std::bad_alloc.
ScoredGroups collect_scored_defects(const ColorImage& image, std::int32_t mode,
                                    const DetectSettings& settings);

}  // namespace velmora
