// The exported detection entry points: the throwing one and the status-returning one.
#include <cstdint>
#include <new>
#include <stdexcept>

#include "boundary/detect_buffer.h"
#include "boundary/status.h"
#include "velmora_ocr_core.h"

extern "C" DefectRecord* detect_defects(int32_t mode, const unsigned char* data, int32_t rows,
                                        int32_t cols, int32_t bytes_per_pixel,
                                        int32_t* defect_count) {
    velmora::DefectBlock block = velmora::detect_buffer(mode, data, rows, cols, bytes_per_pixel);
    // Fits: images stay under 2^31 bytes, and no pixel yields more than one record.
    *defect_count = static_cast<int32_t>(block.count);
    return reinterpret_cast<DefectRecord*>(block.bytes.release());
}

extern "C" int32_t try_detect_defects(int32_t mode, const unsigned char* data, int32_t rows,
                                      int32_t cols, int32_t bytes_per_pixel, DefectRecord** records,
                                      int32_t* defect_count) {
    return velmora::status_of([&] {
        velmora::DefectBlock block =
            velmora::detect_buffer(mode, data, rows, cols, bytes_per_pixel);
        // Nothing below can throw: the out-pointers are written only on success.
        *defect_count = static_cast<int32_t>(block.count);
        *records = reinterpret_cast<DefectRecord*>(block.bytes.release());
    });
}
