// The exported detection entry point: buffer in, record block out.
#include <cstdint>

#include "boundary/flatten_defects.h"
#include "boundary/pixel_buffer.h"
#include "detect/collect_defects.h"
#include "velmora_ocr_core.h"

extern "C" DefectRecord* detect_defects(int32_t mode, const unsigned char* data, int32_t rows,
                                        int32_t cols, int32_t bytes_per_pixel,
                                        int32_t* defect_count) {
    const velmora::ColorImage image = velmora::image_from_buffer(data, rows, cols, bytes_per_pixel);
    velmora::DefectBlock block;
    {
        const std::vector<velmora::DefectGroup> groups = velmora::collect_defects(image, mode);
        block = velmora::flatten_defects(groups);
    }  // the groups go first, then the image on return
    // Fits: images stay under 2^31 bytes, and no pixel yields more than one record.
    *defect_count = static_cast<int32_t>(block.count);
    return reinterpret_cast<DefectRecord*>(block.bytes.release());
}
