// The fast detection path: every detector a mode selects, in one streaming read of the buffer.
#pragma once

#include <cstdint>

#include "detect/collect_defects.h"
#include "image_types.h"

namespace velmora {

struct ScanResult {
    RectList impulses;        // as find_impulse_noise returns them
    RectList dark_regions;    // as find_dark_regions returns them
    RectList bright_regions;  // as find_bright_regions returns them
    bool blurred = false;     // as is_blurred answers (when blur was requested)
    float variance = 0.0f;    // the blur measure that the verdict compares with 150
};

// requires: data holds rows x cols pixels at bytes_per_pixel (1 or at least 3) under the
//   library's size limit (may be null when there are no pixels); rows, cols >= 0.
// ensures: the results of the reference detectors on image_from_buffer(data, ...) for what is
//   requested, bit for bit, from one read of each needed row (two for images whose Laplacian
//   sum is not known to be exact), with working storage of a few rows only.
// throws: std::bad_alloc.
ScanResult fused_scan(const unsigned char* data, long rows, long cols, std::int32_t bytes_per_pixel,
                      const ScanRequest& request);

}  // namespace velmora
