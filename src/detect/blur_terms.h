// The parts of the blur measure that the fused pass computes apart from its row loop.
#pragma once

#include <array>
#include <cstdint>

namespace velmora {

// Laplacian responses of gray images lie in -1020..1020; response v has index v + 1020.
inline constexpr int response_offset = 1020;
inline constexpr int response_values = 2 * response_offset + 1;

// True when the in-order float sum of the framed Laplacian of a rows x cols image is exact, so
// that it equals border_response_sum (see blur_terms.cpp for the proof).
bool laplacian_sum_is_exact(long rows, long cols);

// requires: data holds a valid rows x cols buffer at bytes_per_pixel.
// ensures: the exact sum of all Laplacian responses of the zero-framed gray image, from the
//   image's border pixels alone.
std::int64_t border_response_sum(const unsigned char* data, long rows, long cols,
                                 std::int32_t bytes_per_pixel);

// ensures: entry v + 1020 is (float)pow((double)fabs((float)v - mean), 2.0), the squared
//   deviation of response v, with the same float and double steps as is_blurred.
std::array<float, response_values> squared_deviations(float mean);

}  // namespace velmora
