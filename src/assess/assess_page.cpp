// A page's measures, both families, and the verdict over them.
#include "assess/verdict.h"

namespace velmora {
namespace assess {

PageAssessment assess_page(const GrayImage& gray, const VelmoraAssessSettings& settings) {
    const Levels levels = estimate_levels(gray);
    const TextMeasures text = measure_text(gray, levels);
    const LightMeasures light = measure_light(gray, levels);
    return judge(levels, text, light, settings, gray.nr(), gray.nc());
}

}  // namespace assess
}  // namespace velmora
