// Gray conversion and the binary threshold shared by the detectors.
#pragma once

#include <cstdint>

#include "image_types.h"

namespace velmora {

// ensures: returns an image of the same size whose element [r][c] is (red + green + blue) / 3,
//   truncated, of colour element [r][c].
// throws: std::bad_alloc.
GrayImage to_gray(const ColorImage& image);

// ensures: returns an image of the same size holding `below` where the gray value is less than
//   `threshold` and `above` elsewhere (a threshold of 0 marks nothing below, 256 everything).
// throws: std::bad_alloc.
GrayImage binarize_by_gray(const ColorImage& image, int threshold, std::uint8_t below,
                           std::uint8_t above);

// Pixels by gray value: below the dark threshold, and at or above the bright threshold.
struct PixelCounts {
    std::int64_t dark = 0;
    std::int64_t bright = 0;
};

// ensures: the number of pixels whose gray value is below dark_threshold and the number whose
//   gray value is at least bright_threshold.
// throws: std::bad_alloc.
PixelCounts count_gray_pixels(const ColorImage& image, int dark_threshold, int bright_threshold);

}  // namespace velmora
