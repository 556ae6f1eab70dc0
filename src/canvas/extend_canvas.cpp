// Builds the enlarged canvas, copies the old pixels in and swaps it into place.
#include "canvas/extend_canvas.h"

#include <stdexcept>

#include <dlib/image_transforms/assign_image.h>

namespace velmora {

void extend_canvas(ColorImage& image, long new_cols, long new_rows, bool fill_white) {
    if (image.nr() == new_rows && image.nc() == new_cols) return;
    if (image.nr() > new_rows || image.nc() > new_cols) {
        throw std::invalid_argument("Width or height less then origin.");
    }
    ColorImage canvas;
    canvas.set_size(new_rows, new_cols);
    const unsigned char fill = fill_white ? 0xFF : 0x00;
    dlib::assign_all_pixels(canvas, dlib::bgr_pixel(fill, fill, fill));
    for (long r = 0; r < image.nr(); ++r) {
        for (long c = 0; c < image.nc(); ++c) canvas[r][c] = image[r][c];
    }
    image.swap(canvas);  // the old pixels leave with `canvas`
}

}  // namespace velmora
