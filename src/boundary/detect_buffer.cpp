// The detectors a mode selects, run by the fused pass, turned into groups and then records.
#include "boundary/detect_buffer.h"

#include <utility>
#include <vector>

#include "boundary/buffer_shape.h"
#include "boundary/pixel_buffer.h"
#include "detect/collect_defects.h"
#include "detect/fused_scan.h"
#include "detect/gray.h"

namespace velmora {

// Runs analyze_buffer with the default DetectSettings and count false, then keeps only the block;
// the scores of that pass are dropped.
DefectBlock detect_buffer(std::int32_t mode, const unsigned char* data, std::int32_t rows,
                          std::int32_t cols, std::int32_t bytes_per_pixel) {
    return analyze_buffer(mode, data, rows, cols, bytes_per_pixel, DetectSettings{}, false).block;
}

// Takes the slow route through a complete colour image. The shape check happens inside
// image_from_buffer, so a refused description throws here before any detector runs.
DefectBlock detect_buffer_reference(std::int32_t mode, const unsigned char* data, std::int32_t rows,
                                    std::int32_t cols, std::int32_t bytes_per_pixel) {
    const ColorImage image = image_from_buffer(data, rows, cols, bytes_per_pixel);
    const std::vector<DefectGroup> groups = collect_defects(image, mode);
    return flatten_defects(groups);
}

Analysis analyze_buffer(std::int32_t mode, const unsigned char* data, std::int32_t rows,
                        std::int32_t cols, std::int32_t bytes_per_pixel,
                        const DetectSettings& settings, bool count) {
    // Has to come first: fused_scan gets the raw pointer and sizes, and a refused shape must throw
    // before any byte is read.
    check_buffer_shape(rows, cols, bytes_per_pixel);
    ScanRequest request = detectors_for_mode(mode);
    request.count = count;
    std::vector<DefectGroup> groups;
    DetectScores scores;
    ScanResult found;
    // When the mode selects no detector and no count is wanted, the scan is skipped: found and
    // scores keep their initial values and the result is a block without records.
    if (request.impulse || request.dark || request.blur || request.bright || request.count) {
        found = fused_scan(data, rows, cols, bytes_per_pixel, request, settings);
        // A score is copied only for a detector that was requested; the others keep the initial
        // value from DetectScores.
        if (request.impulse)
            scores.impulse_count = static_cast<std::int64_t>(found.impulses.size());
        if (request.dark) scores.dark_blocks = found.dark_blocks;
        if (request.blur) scores.blur_variance = found.variance;
        if (request.bright) scores.bright_blocks = found.bright_blocks;
        scores.dark_pixels = found.dark_pixels;
        scores.bright_pixels = found.bright_pixels;
        // The order dark, blur, bright is the order of the records, since flatten_defects writes
        // groups as listed. Moving the rectangles out leaves found.impulses untouched for the call
        // at the end.
        add_group(groups, DefectKind::DarkRegion, std::move(found.dark_regions));
        if (request.blur && found.blurred) {
            add_group(groups, DefectKind::Blur, RectList{blur_rectangle(rows, cols)});
        }
        add_group(groups, DefectKind::BrightRegion, std::move(found.bright_regions));
    }
    // The impulse-noise group, always the first, stays in its compact form until it is written.
    return Analysis{flatten_defects(found.impulses, groups), scores};
}

// Shares the scoring of the detectors with collect_scored_defects but counts the dark and bright
// pixels in a walk of its own, whatever the mode. It therefore matches analyze_buffer only when
// that is called with count true.
Analysis analyze_buffer_reference(std::int32_t mode, const unsigned char* data, std::int32_t rows,
                                  std::int32_t cols, std::int32_t bytes_per_pixel,
                                  const DetectSettings& settings) {
    const ColorImage image = image_from_buffer(data, rows, cols, bytes_per_pixel);
    ScoredGroups found = collect_scored_defects(image, mode, settings);
    const PixelCounts counts =
        count_gray_pixels(image, settings.dark_threshold, settings.bright_threshold);
    found.scores.dark_pixels = counts.dark;
    found.scores.bright_pixels = counts.bright;
    return Analysis{flatten_defects(found.groups), found.scores};
}

}  // namespace velmora
