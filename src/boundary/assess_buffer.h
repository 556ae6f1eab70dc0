// The host's buffer and VelmoraAssessSettings and VelmoraAssessment, at the boundary of the
// readiness check.
#pragma once

#include <cstdint>

#include "image_types.h"
#include "velmora_ocr_core.h"

namespace velmora {

// requires: data holds rows x cols pixels bytes_per_pixel apart (may be null without pixels).
// ensures: the gray image of the library's rule: (red + green + blue) / 3, truncated; the byte
//   itself at 1 byte per pixel.
// throws: std::invalid_argument for a refused buffer description, before any byte is read;
//   std::bad_alloc.
GrayImage gray_from_buffer(const unsigned char* data, std::int32_t rows, std::int32_t cols,
                           std::int32_t bytes_per_pixel);

// ensures: the defaults for a null pointer, else the host's thresholds.
// throws: std::invalid_argument naming the field ("settings.max_skew_degrees must be ...") when
//   size is below sizeof(VelmoraAssessSettings) of this release or a field is NaN or out of its
//   range: a height, sharpness, contrast, contrast to noise, speck density or margin below 0;
//   min_directional_sharpness and the fractions and spread outside 0..1; the skew outside
//   0..90 degrees; min_paper_level outside 0..255. Reads nothing beyond this release's fields.
VelmoraAssessSettings read_assess_settings(const VelmoraAssessSettings* settings);

// ensures: writes every field of `from` after size that lies wholly within assessment->size.
void write_assessment(const VelmoraAssessment& from, VelmoraAssessment* assessment) noexcept;

}  // namespace velmora
