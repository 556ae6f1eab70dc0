// Frames the gray image with zeros and converts it to float for the Laplacian.
#include <algorithm>

#include "detect/blur.h"

namespace velmora {

FloatImage pad_to_float(const GrayImage& gray) {
    const long rows = std::max(0L, gray.nr());
    const long cols = std::max(0L, gray.nc());
    FloatImage framed;
    framed.set_size(rows + 2, cols + 2);
    for (long c = 0; c < cols + 2; ++c) {
        framed[0][c] = 0.0f;
        framed[rows + 1][c] = 0.0f;
    }
    for (long r = 0; r < rows + 2; ++r) {
        framed[r][0] = 0.0f;
        framed[r][cols + 1] = 0.0f;
    }
    for (long r = 0; r < rows; ++r) {
        for (long c = 0; c < cols; ++c) framed[r + 1][c + 1] = static_cast<float>(gray[r][c]);
    }
    return framed;
}

}  // namespace velmora
