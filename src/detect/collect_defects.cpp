// Chooses detectors by mode and files each non-empty result as one group.
#include "detect/collect_defects.h"

#include <utility>

#include "detect/blur.h"
#include "detect/find_impulse_noise.h"
#include "detect/region_detectors.h"

namespace velmora {
std::vector<DefectGroup> collect_defects(const ColorImage& image, std::int32_t mode) {
    std::vector<DefectGroup> groups;
    if (mode <= 0) return groups;
    const bool all = mode > 100;
    if (mode == 1 || all) add_group(groups, DefectKind::ImpulseNoise, find_impulse_noise(image));
    if (mode == 2 || all) add_group(groups, DefectKind::DarkRegion, find_dark_regions(image));
    if ((mode == 3 || all) && is_blurred(image)) {
        // Right and bottom lie one past the image so that the report gives its width and height.
        add_group(groups, DefectKind::Blur,
                  RectList{dlib::rectangle(0, 0, image.nc(), image.nr())});
    }
    if (mode == 4 || all) add_group(groups, DefectKind::BrightRegion, find_bright_regions(image));
    return groups;
}

}  // namespace velmora
