// Small image fixtures and block helpers shared by the tests.
#pragma once

#include <cstdint>
#include <vector>

#include "image_types.h"

namespace velmora::test {

// A colour image whose every pixel is (red, green, blue).
inline ColorImage solid_image(long rows, long cols, unsigned char red, unsigned char green,
                              unsigned char blue) {
    ColorImage image;
    image.set_size(rows, cols);
    for (long r = 0; r < rows; ++r) {
        for (long c = 0; c < cols; ++c) {
            image[r][c].red = red;
            image[r][c].green = green;
            image[r][c].blue = blue;
        }
    }
    return image;
}

// A colour image of one gray value v (equal channels, so its gray value is v).
inline ColorImage gray_level_image(long rows, long cols, unsigned char v) {
    return solid_image(rows, cols, v, v, v);
}

inline void set_gray(ColorImage& image, long r, long c, unsigned char v) {
    image[r][c] = dlib::bgr_pixel(v, v, v);
}

// Paints rows top..bottom and columns left..right (inclusive) with gray value v.
inline void fill_gray(ColorImage& image, long top, long left, long bottom, long right,
                      unsigned char v) {
    for (long r = top; r <= bottom; ++r) {
        for (long c = left; c <= right; ++c) set_gray(image, r, c, v);
    }
}

inline GrayImage filled_binary(long rows, long cols, unsigned char v) {
    GrayImage image;
    image.set_size(rows, cols);
    for (long r = 0; r < rows; ++r) {
        for (long c = 0; c < cols; ++c) image[r][c] = v;
    }
    return image;
}

inline dlib::rectangle rect(long left, long top, long right, long bottom) {
    return dlib::rectangle(left, top, right, bottom);
}

}  // namespace velmora::test
