// Enlarging an image's canvas to the right and at the bottom.
#pragma once

#include "image_types.h"

namespace velmora {

// ensures: the image becomes new_rows x new_cols with its old pixels at the top left and every
//   added pixel (255, 255, 255) when fill_white, else (0, 0, 0). The same size is a no-op.
// throws: std::invalid_argument("Width or height less then origin.") when either new size is
//   smaller, the image unchanged; std::bad_alloc, the image unchanged.
void extend_canvas(ColorImage& image, long new_cols, long new_rows, bool fill_white);

}  // namespace velmora
