// Applies a 3 x 3 kernel to the inside of a float image, reading only the input.
#include <dlib/image_transforms/assign_image.h>

#include "detect/blur.h"

namespace velmora {

FloatImage filter3x3(const FloatImage& input, const Kernel3x3& k) {
    FloatImage out;
    dlib::assign_image(out, input);
    const long rows = input.nr();
    const long cols = input.nc();
    if (rows < 3 || cols < 3) return out;
    for (long r = 1; r + 1 < rows; ++r) {
        for (long c = 1; c + 1 < cols; ++c) {
            // Products and partial sums in float, in kernel order: the blur verdict depends on
            // this exact rounding.
            float sum = k[0] * input[r - 1][c - 1];
            sum += k[1] * input[r - 1][c];
            sum += k[2] * input[r - 1][c + 1];
            sum += k[3] * input[r][c - 1];
            sum += k[4] * input[r][c];
            sum += k[5] * input[r][c + 1];
            sum += k[6] * input[r + 1][c - 1];
            sum += k[7] * input[r + 1][c];
            sum += k[8] * input[r + 1][c + 1];
            out[r][c] = sum;
        }
    }
    return out;
}

}  // namespace velmora
