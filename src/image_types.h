// The image containers and rectangle lists shared by every subsystem of the library.
#pragma once

#include <vector>

#include <dlib/array2d.h>
#include <dlib/geometry/rectangle.h>
#include <dlib/pixel.h>

namespace velmora {

// Colour image: blue, green and red bytes per pixel, row-major, owns its pixels.
using ColorImage = dlib::array2d<dlib::bgr_pixel>;
// Gray image, also used to hold binary images (any non-zero pixel counts as set).
using GrayImage = dlib::array2d<unsigned char>;
// Float image, used only by the blur measure.
using FloatImage = dlib::array2d<float>;
// Ordered list of inclusive rectangles; empty means nothing was found.
using RectList = std::vector<dlib::rectangle>;

}  // namespace velmora
