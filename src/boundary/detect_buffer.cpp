// The detectors a mode selects, run by the fused pass, turned into groups and then records.
#include "boundary/detect_buffer.h"

#include <utility>
#include <vector>

#include "boundary/buffer_shape.h"
#include "boundary/pixel_buffer.h"
#include "detect/collect_defects.h"
#include "detect/fused_scan.h"

namespace velmora {

DefectBlock detect_buffer(std::int32_t mode, const unsigned char* data, std::int32_t rows,
                          std::int32_t cols, std::int32_t bytes_per_pixel) {
    check_buffer_shape(rows, cols, bytes_per_pixel);
    const ScanRequest request = detectors_for_mode(mode);
    std::vector<DefectGroup> groups;
    if (request.impulse || request.dark || request.blur || request.bright) {
        ScanResult found = fused_scan(data, rows, cols, bytes_per_pixel, request);
        add_group(groups, DefectKind::ImpulseNoise, std::move(found.impulses));
        add_group(groups, DefectKind::DarkRegion, std::move(found.dark_regions));
        if (request.blur && found.blurred) {
            add_group(groups, DefectKind::Blur, RectList{blur_rectangle(rows, cols)});
        }
        add_group(groups, DefectKind::BrightRegion, std::move(found.bright_regions));
    }
    return flatten_defects(groups);
}

DefectBlock detect_buffer_reference(std::int32_t mode, const unsigned char* data, std::int32_t rows,
                                    std::int32_t cols, std::int32_t bytes_per_pixel) {
    const ColorImage image = image_from_buffer(data, rows, cols, bytes_per_pixel);
    const std::vector<DefectGroup> groups = collect_defects(image, mode);
    return flatten_defects(groups);
}

}  // namespace velmora
