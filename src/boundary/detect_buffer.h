// The detection request behind both detection entry points.
#pragma once

#include <cstdint>

#include "boundary/flatten_defects.h"
#include "detect/settings.h"

namespace velmora {

// ensures: the record block for the rows x cols buffer under mode, as detect_defects returns it,
//   computed by the fused single pass (fused_scan); equal byte for byte to
//   detect_buffer_reference.
// throws: std::invalid_argument for a refused buffer description, before any byte is read;
//   std::bad_alloc.
DefectBlock detect_buffer(std::int32_t mode, const unsigned char* data, std::int32_t rows,
                          std::int32_t cols, std::int32_t bytes_per_pixel);

// The straightforward composition, image_from_buffer, collect_defects and flatten_defects: the
// readable reference that the fast path is measured and tested against.
DefectBlock detect_buffer_reference(std::int32_t mode, const unsigned char* data, std::int32_t rows,
                                    std::int32_t cols, std::int32_t bytes_per_pixel);

// The records of one analysis and its measurements.
struct Analysis {
    DefectBlock block;
    DetectScores scores;
};

// ensures: detect_buffer with the thresholds and block sides of settings, and the scores of the
//   same pass (the pixel counts only when `count`); equal to analyze_buffer_reference.
// throws: std::invalid_argument for a refused buffer description, before any byte is read;
//   std::bad_alloc.
Analysis analyze_buffer(std::int32_t mode, const unsigned char* data, std::int32_t rows,
                        std::int32_t cols, std::int32_t bytes_per_pixel,
                        const DetectSettings& settings, bool count = true);

// The reference composition with settings: image_from_buffer, collect_scored_defects and
// flatten_defects.
Analysis analyze_buffer_reference(std::int32_t mode, const unsigned char* data, std::int32_t rows,
                                  std::int32_t cols, std::int32_t bytes_per_pixel,
                                  const DetectSettings& settings);

}  // namespace velmora
