// Judges blur by the single-precision population variance of the framed image's Laplacian.
#include <cmath>
#include <cstdint>

#include "detect/blur.h"
#include "detect/gray.h"

namespace velmora {
namespace {

// Adds every element in storage order, each addition rounded to float.
float sequential_sum(const FloatImage& image) {
    float sum = 0.0f;
    for (long r = 0; r < image.nr(); ++r) {
        for (long c = 0; c < image.nc(); ++c) sum += image[r][c];
    }
    return sum;
}

}  // namespace

bool is_blurred(const ColorImage& image) { return blur_variance(image) < blur_threshold; }

float blur_variance(const ColorImage& image) {
    // Without pixels the framed image is all zeros, its Laplacian too, and the variance 0.
    // Answered here, because the frame of an image of no rows still has two full rows: a host's
    // 0 x 2^31 - 1 image, which needs no buffer, would otherwise ask for 16 GiB of floats.
    if (image.nr() <= 0 || image.nc() <= 0) return 0.0f;
    const GrayImage gray = to_gray(image);
    const FloatImage framed = pad_to_float(gray);
    const FloatImage lap = filter3x3(framed, laplacian_kernel);
    // Frame zeros count as elements.
    const float count = framed_element_count(gray.nr(), gray.nc());
    const float mean = sequential_sum(lap) / count;

    FloatImage dev;
    dev.set_size(lap.nr(), lap.nc());
    for (long r = 0; r < lap.nr(); ++r) {
        for (long c = 0; c < lap.nc(); ++c) dev[r][c] = std::fabs(lap[r][c] - mean);
    }
    for (long r = 0; r < dev.nr(); ++r) {
        for (long c = 0; c < dev.nc(); ++c) {
            dev[r][c] = static_cast<float>(std::pow(static_cast<double>(dev[r][c]), 2.0));
        }
    }
    return sequential_sum(dev) / count;
}

}  // namespace velmora
