// The fast detection path: every detector a mode selects, in one streaming read of the buffer.
#pragma once

#include <cstdint>

#include "detect/collect_defects.h"
#include "detect/impulse_rows.h"
#include "detect/settings.h"
#include "image_types.h"

namespace velmora {

struct ScanResult {
    ImpulseList impulses;          // what find_impulse_noise returns, as bit words
    RectList dark_regions;         // as find_dark_regions returns them
    RectList bright_regions;       // as find_bright_regions returns them
    bool blurred = false;          // variance < blur_threshold (when blur was requested)
    float variance = 0.0f;         // the blur measure that the verdict compares with the threshold
    std::int64_t dark_blocks = 0;  // qualifying dark blocks before merging
    std::int64_t bright_blocks = 0;  // qualifying bright blocks before merging
    std::int64_t dark_pixels = 0;    // pixels below the dark threshold (when counting)
    std::int64_t bright_pixels = 0;  // pixels at or above the bright threshold (when counting)
};

// requires: data holds rows x cols pixels at bytes_per_pixel (1 or at least 3) under the
//   library's size limit (may be null when there are no pixels); rows, cols >= 0.
// requires: settings within the ranges DetectSettings states.
// ensures: the results of the reference detectors on image_from_buffer(data, ...) for what is
//   requested, with the thresholds and block sides of settings, bit for bit, from one read of
//   each needed row (two for images whose Laplacian sum is not known to be exact), with working
//   storage of a few rows only. With request.count every row is read whole and the pixel
//   counts are filled in.
// throws: std::bad_alloc.
ScanResult fused_scan(const unsigned char* data, long rows, long cols, std::int32_t bytes_per_pixel,
                      const ScanRequest& request,
                      const DetectSettings& settings = DetectSettings{});

}  // namespace velmora
