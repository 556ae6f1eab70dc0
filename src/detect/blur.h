// Blur detector: variance of the Laplacian of the zero-framed gray image.
#pragma once

#include <array>
#include <cstdint>

#include "image_types.h"

namespace velmora {

// Nine weights, row by row; weight (i, j) multiplies the element at offset (i - 1, j - 1).
using Kernel3x3 = std::array<float, 9>;

// The 4-neighbour Laplacian.
inline constexpr Kernel3x3 laplacian_kernel = {0.0f, 1.0f, 0.0f, 1.0f, -4.0f,
                                               1.0f, 0.0f, 1.0f, 0.0f};

// A variance below this means blurred.
inline constexpr float blur_threshold = 150.0f;

// ensures: returns an (R + 2) x (C + 2) float image with a frame of 0.0 and the gray values
//   inside. A negative row or column count counts as 0.
// throws: std::bad_alloc.
FloatImage pad_to_float(const GrayImage& gray);

// ensures: returns an image of the same size: the outermost rows and columns copied from the
//   input, every other element the correlation of the kernel with its 3 x 3 neighbourhood in
//   the input, summed in float in kernel order. Inputs under 3 x 3 come back as a copy.
// throws: std::bad_alloc.
FloatImage filter3x3(const FloatImage& input, const Kernel3x3& kernel);

// ensures: the number of elements of the framed image of a rows x cols image, (rows + 2) x
//   (cols + 2), as the float divisor of the mean and the variance. Formed in 64 bits: a
//   1 x 715827882 image is a valid buffer, and its count, 2^31 + 4, would wrap in 32 bits and
//   turn the variance negative.
inline float framed_element_count(long rows, long cols) {
    return static_cast<float>((std::int64_t{rows} + 2) * (std::int64_t{cols} + 2));
}

// ensures: true when the population variance of the filtered framed gray image, accumulated in
//   storage order in single precision, is below 150. An image without pixels is blurred.
// throws: std::bad_alloc.
bool is_blurred(const ColorImage& image);

// ensures: the variance that is_blurred compares with 150: 0 for an image without pixels.
// throws: std::bad_alloc.
float blur_variance(const ColorImage& image);

}  // namespace velmora
