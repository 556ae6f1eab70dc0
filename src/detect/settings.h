// The detectors' thresholds and block sides, and the measurements one detection pass yields.
#pragma once

#include <cstdint>
#include <limits>

namespace velmora {

// Where each detector draws its lines. The defaults are the fixed values of detect_defects;
// every field acts in the same comparison as its fixed value.
struct DetectSettings {
    float blur_threshold = 150.0f;  // variance < it: blurred
    int impulse_low = 30;           // gray < it: extreme (0..256)
    int impulse_high = 225;         // gray > it: extreme (-1..255)
    int dark_threshold = 50;        // gray < it: dark (0..256)
    long dark_block = 20;           // side of the dark grid blocks (1 or more)
    int bright_threshold = 251;     // gray >= it: bright (0..256)
    long bright_block = 10;         // side of the bright grid blocks (1 or more)
};

// What the pass measured. The "not run" values are those of the public VelmoraScores.
struct DetectScores {
    float blur_variance = std::numeric_limits<float>::quiet_NaN();
    std::int64_t impulse_count = -1;
    std::int64_t dark_blocks = -1;
    std::int64_t bright_blocks = -1;
    std::int64_t dark_pixels = 0;
    std::int64_t bright_pixels = 0;
};

}  // namespace velmora
