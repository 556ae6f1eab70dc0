// Chooses detectors by mode and files each non-empty result as one group.
#include "detect/collect_defects.h"

#include <utility>

#include "detect/blur.h"
#include "detect/find_impulse_noise.h"
#include "detect/region_detectors.h"

namespace velmora {

std::vector<DefectGroup> collect_defects(const ColorImage& image, std::int32_t mode) {
    const ScanRequest run = detectors_for_mode(mode);
    std::vector<DefectGroup> groups;
    if (run.impulse) add_group(groups, DefectKind::ImpulseNoise, find_impulse_noise(image));
    if (run.dark) add_group(groups, DefectKind::DarkRegion, find_dark_regions(image));
    if (run.blur && is_blurred(image)) {
        add_group(groups, DefectKind::Blur, RectList{blur_rectangle(image.nr(), image.nc())});
    }
    if (run.bright) add_group(groups, DefectKind::BrightRegion, find_bright_regions(image));
    return groups;
}

}  // namespace velmora
