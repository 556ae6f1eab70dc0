// Counts the dark and the bright pixels of an image by their gray values.
#include "detect/gray.h"

namespace velmora {

PixelCounts count_gray_pixels(const ColorImage& image, int dark_threshold, int bright_threshold) {
    const GrayImage gray = to_gray(image);
    PixelCounts counts;
    for (long r = 0; r < gray.nr(); ++r) {
        for (long c = 0; c < gray.nc(); ++c) {
            counts.dark += gray[r][c] < dark_threshold ? 1 : 0;
            counts.bright += gray[r][c] >= bright_threshold ? 1 : 0;
        }
    }
    return counts;
}

}  // namespace velmora
