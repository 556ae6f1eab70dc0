// Chooses detectors by mode and files each non-empty result as one group.
#include "detect/collect_defects.h"

#include <utility>

#include "detect/blur.h"
#include "detect/find_impulse_noise.h"
#include "detect/region_detectors.h"

namespace velmora {

// Runs the detectors picked by the mode one after another and collects two things from them:
// rectangles, grouped by kind, and measured scores. The plain call takes the same path with
// default settings and drops the scores. A score is stored whether or not its detector yields a
// group.
std::vector<DefectGroup> collect_defects(const ColorImage& image, std::int32_t mode) {
    return collect_scored_defects(image, mode, DetectSettings{}).groups;
}

ScoredGroups collect_scored_defects(const ColorImage& image, std::int32_t mode,
                                    const DetectSettings& settings) {
    const ScanRequest run = detectors_for_mode(mode);
    ScoredGroups out;
    // Scores of detectors that do not run keep their initial values.
    DetectScores& scores = out.scores;
    if (run.impulse) {
        RectList specks = find_impulse_noise(image, settings.impulse_low, settings.impulse_high);
        // Counted before the move below, which may leave the list empty.
        scores.impulse_count = static_cast<std::int64_t>(specks.size());
        add_group(out.groups, DefectKind::ImpulseNoise, std::move(specks));
    }
    if (run.dark) {
        RegionResult dark = find_dark_regions(image, settings.dark_threshold, settings.dark_block);
        scores.dark_blocks = dark.blocks;
        add_group(out.groups, DefectKind::DarkRegion, std::move(dark.regions));
    }
    if (run.blur) {
        scores.blur_variance = blur_variance(image);
        // Strict comparison: a variance equal to the threshold adds no group. An image without
        // pixels measures 0, so any positive threshold reports it as blurred.
        if (scores.blur_variance < settings.blur_threshold) {
            add_group(out.groups, DefectKind::Blur,
                      RectList{blur_rectangle(image.nr(), image.nc())});
        }
    }
    if (run.bright) {
        RegionResult bright =
            find_bright_regions(image, settings.bright_threshold, settings.bright_block);
        scores.bright_blocks = bright.blocks;
        add_group(out.groups, DefectKind::BrightRegion, std::move(bright.regions));
    }
    return out;
}

}  // namespace velmora
