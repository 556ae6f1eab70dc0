// Colour to gray: the plain mean of the three channels, through dlib's pixel assignment.
#include <algorithm>

#include <dlib/image_transforms/assign_image.h>

#include "detect/gray.h"

namespace velmora {

GrayImage to_gray(const ColorImage& image) {
    GrayImage gray;
    if (image.nr() <= 0 || image.nc() <= 0) {
        // No pixels to convert. dlib's image view would take the address of the first pixel of
        // an image with a negative row count, which has no storage. (A negative column count
        // cannot occur: such an image fails to allocate.)
        gray.set_size(image.nr(), std::max(0L, image.nc()));
        return gray;
    }
    dlib::assign_image(gray, image);
    return gray;
}

}  // namespace velmora
