// Lays the defect groups out as consecutive 20-byte records.
#include "boundary/flatten_defects.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "velmora_ocr_core.h"

namespace velmora {

DefectBlock flatten_defects(const std::vector<DefectGroup>& groups) {
    std::size_t count = 0;
    for (const DefectGroup& group : groups) count += group.rects.size();
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(DefectRecord)) {
        throw std::bad_array_new_length();
    }
    DefectBlock block;
    // The second block the library hands out; a byte array like the pixel block.
    block.bytes.reset(new unsigned char[count * sizeof(DefectRecord)]);
    block.count = count;
    unsigned char* out = block.bytes.get();
    for (const DefectGroup& group : groups) {
        for (const dlib::rectangle& rect : group.rects) {
            const DefectRecord record = {
                static_cast<std::int32_t>(rect.left()),
                static_cast<std::int32_t>(rect.top()),
                static_cast<std::int32_t>(rect.right() - rect.left()),
                static_cast<std::int32_t>(rect.bottom() - rect.top()),
                report_code(group.tag),
            };
            std::memcpy(out, &record, sizeof record);
            out += sizeof record;
        }
    }
    return block;
}

}  // namespace velmora
