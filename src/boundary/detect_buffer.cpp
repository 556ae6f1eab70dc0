// Buffer to colour image, detectors by mode, groups to records.
#include "boundary/detect_buffer.h"

#include <vector>

#include "boundary/pixel_buffer.h"
#include "detect/collect_defects.h"

namespace velmora {

DefectBlock detect_buffer(std::int32_t mode, const unsigned char* data, std::int32_t rows,
                          std::int32_t cols, std::int32_t bytes_per_pixel) {
    const ColorImage image = image_from_buffer(data, rows, cols, bytes_per_pixel);
    const std::vector<DefectGroup> groups = collect_defects(image, mode);
    return flatten_defects(groups);
}

}  // namespace velmora
