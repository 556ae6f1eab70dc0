// Marks each pixel with one of two values by comparing its gray value with a threshold.
#include "detect/gray.h"

namespace velmora {

GrayImage binarize_by_gray(const ColorImage& image, int threshold, std::uint8_t below,
                           std::uint8_t above) {
    const GrayImage gray = to_gray(image);
    GrayImage binary;
    binary.set_size(gray.nr(), gray.nc());
    for (long r = 0; r < gray.nr(); ++r) {
        for (long c = 0; c < gray.nc(); ++c) {
            binary[r][c] = gray[r][c] < threshold ? below : above;
        }
    }
    return binary;
}

}  // namespace velmora
