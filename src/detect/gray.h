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
//   `threshold` and `above` elsewhere.
// throws: std::bad_alloc.
GrayImage binarize_by_gray(const ColorImage& image, std::uint8_t threshold, std::uint8_t below,
                           std::uint8_t above);

}  // namespace velmora
