// An RGB page with a defect of every kind, and the painting of RGB rectangles it is made with;
// for the tests that call the exported functions.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

namespace velmora::test {

// Paints rows top..bottom and columns left..right (inclusive) of an RGB buffer of cols columns
// with gray value v.
inline void paint_rgb(std::vector<unsigned char>& rgb, int cols, int top, int left, int bottom,
                      int right, unsigned char v) {
    for (int r = top; r <= bottom; ++r) {
        std::memset(&rgb[(static_cast<std::size_t>(r) * cols + left) * 3], v,
                    static_cast<std::size_t>(right - left + 1) * 3);
    }
}

// Gray paper soft enough to be blurred, a black band over rows 0..30 (only block row 0 is
// wholly dark), a white patch at rows 60..85 and columns 60..95, and two specks of impulse
// noise: black at row 50, column 10 and white at row 90, column 30.
inline std::vector<unsigned char> defect_page(int rows, int cols) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(rows) * cols * 3, 60);
    paint_rgb(rgb, cols, 0, 0, 30, cols - 1, 0);
    paint_rgb(rgb, cols, 60, 60, 85, 95, 255);
    paint_rgb(rgb, cols, 50, 10, 50, 10, 0);
    paint_rgb(rgb, cols, 90, 30, 90, 30, 255);
    return rgb;
}

}  // namespace velmora::test
