// Impulse-noise detector: isolated very dark or very bright pixels.
#pragma once

#include "image_types.h"

namespace velmora {

// ensures: returns, in row-major order of the pixels, the 3 x 3 square (c - 1, r - 1, c + 1,
//   r + 1) around every interior pixel whose gray value is below 30 or above 225 while all eight
//   neighbours lie in 30..225. Images under 3 x 3 give an empty list.
// throws: std::bad_alloc.
RectList find_impulse_noise(const ColorImage& image);

// ensures: the same with extreme meaning a gray value below low or above high.
// throws: std::bad_alloc.
RectList find_impulse_noise(const ColorImage& image, int low, int high);

}  // namespace velmora
