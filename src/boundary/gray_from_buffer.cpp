// The host's buffer straight to gray, one row at a time, 16 or 32 pixels a step, without the
// colour image in between.
#include <cstring>

#include "boundary/assess_buffer.h"
#include "boundary/buffer_shape.h"
#include "detect/row_simd.h"
#include "detect/simd_path.h"
#if VELMORA_AVX2_CODE
#include "detect/row_avx2.h"
#endif

namespace velmora {
namespace {

using rows::Stride;

// Full steps of 16 pixels first, then the rest one by one, so no step writes past the row: 40
// columns take two steps and eight single pixels.
template <Stride kind>
void gray_row(const unsigned char* in, unsigned char* out, long cols, std::int32_t stride) {
    long c = 0;
    for (; c + 16 <= cols; c += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c),
                         rows::gray16<kind>(in + c * stride, stride));
    }
    for (; c < cols; ++c) out[c] = rows::gray_at(in + c * stride, stride);
}

#if VELMORA_AVX2_CODE
// Only this function is compiled for AVX2, so it may be called only after the processor was found
// to support it. 100 columns take three steps of 32 and four single pixels.
[[gnu::target("avx2")]] void gray_row_rgb_avx2(const unsigned char* in, unsigned char* out,
                                               long cols) {
    long c = 0;
    for (; c + 32 <= cols; c += 32) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c), rows::gray32_rgb_avx2(in + 3 * c));
    }
    for (; c < cols; ++c) out[c] = rows::gray_at(in + 3 * c, 3);
}
#endif

}  // namespace

GrayImage gray_from_buffer(const unsigned char* data, std::int32_t rows, std::int32_t cols,
                           std::int32_t bytes_per_pixel) {
    check_buffer_shape(rows, cols, bytes_per_pixel);
    GrayImage gray;
    gray.set_size(rows, cols);
    // Without pixels data may be null and gray[r][0] does not exist, so the loop must not start.
    if (rows == 0 || cols == 0) return gray;
    // Rows are packed without padding: with 5 columns at 3 bytes, row 2 starts at byte 30.
    const std::size_t row_bytes = static_cast<std::size_t>(cols) * bytes_per_pixel;
    // Decided once for the whole image, and only for 3 bytes per pixel, the one layout with an
    // AVX2 row here. In a build without that code nothing else reads the flag, hence the cast to
    // void below.
    const bool avx2 =
        bytes_per_pixel == 3 && resolve_simd_path(SimdPath::automatic) == SimdPath::avx2;
    for (long r = 0; r < rows; ++r) {
        const unsigned char* in = data + static_cast<std::size_t>(r) * row_bytes;
        unsigned char* out = &gray[r][0];
        switch (velmora::rows::stride_kind(bytes_per_pixel)) {
            case Stride::gray:
                // One byte per pixel is already the gray value, so the row is copied as it is.
                std::memcpy(out, in, static_cast<std::size_t>(cols));
                break;
            case Stride::rgb:
#if VELMORA_AVX2_CODE
                if (avx2) {
                    gray_row_rgb_avx2(in, out, cols);
                    break;
                }
#endif
                gray_row<Stride::rgb>(in, out, cols, 3);
                break;
            case Stride::rgbx:
                gray_row<Stride::rgbx>(in, out, cols, 4);
                break;
            default:
                // Takes the strides without a case of their own, such as 5, and passes the
                // distance at run time. Strides of 0, 2 and below 0 were refused by the shape
                // check.
                gray_row<Stride::other>(in, out, cols, bytes_per_pixel);
                break;
        }
    }
    (void)avx2;
    return gray;
}

}  // namespace velmora
