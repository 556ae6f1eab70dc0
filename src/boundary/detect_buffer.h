// The detection request behind both detection entry points.
#pragma once

#include <cstdint>

#include "boundary/flatten_defects.h"

namespace velmora {

// ensures: the record block for the rows x cols buffer under mode, as detect_defects returns it.
// throws: std::invalid_argument for a refused buffer description; std::bad_alloc.
DefectBlock detect_buffer(std::int32_t mode, const unsigned char* data, std::int32_t rows,
                          std::int32_t cols, std::int32_t bytes_per_pixel);

}  // namespace velmora
