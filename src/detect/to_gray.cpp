// Colour to gray: the plain mean of the three channels, through dlib's pixel assignment.
#include <dlib/image_transforms/assign_image.h>

#include "detect/gray.h"

namespace velmora {

GrayImage to_gray(const ColorImage& image) {
    GrayImage gray;
    dlib::assign_image(gray, image);
    return gray;
}

}  // namespace velmora
