// Conversions between the host's interleaved pixel buffer and the library's colour image.
#pragma once

#include <cstdint>
#include <memory>

#include "image_types.h"

namespace velmora {

// requires: data holds rows * cols * bytes_per_pixel readable bytes (may be null when the image
//   has no pixels).
// ensures: returns a rows x cols colour image; with 1 byte per pixel the byte becomes red, green
//   and blue alike, with 3 or more bytes 0, 1, 2 are red, green, blue and the rest are ignored.
// throws: std::invalid_argument for a negative size, a stride of 0, 2 or less than 0, or a
//   buffer of 2^31 bytes or more, before any byte is read; std::bad_alloc.
ColorImage image_from_buffer(const unsigned char* data, std::int32_t rows, std::int32_t cols,
                             std::int32_t bytes_per_pixel);

// ensures: returns a new block of nr * nc * max(3, bytes_per_pixel) bytes holding the image at
//   bytes_per_pixel apart: the red byte for 1, red, green, blue for 3 or more. Bytes no pixel
//   writes (bytes 3 and on of a pixel; for 1 byte per pixel, the last two thirds) are zero. The
//   block is a byte array from the global operator new[].
// throws: std::invalid_argument for an invalid stride or an oversized block; std::bad_alloc.
std::unique_ptr<unsigned char[]> image_to_buffer(const ColorImage& image,
                                                 std::int32_t bytes_per_pixel);

// ensures: a new, uninitialised block of rows * cols * max(3, bytes_per_pixel) bytes, the
//   byte array from the global operator new[] that every returned pixel block is. Its caller
//   writes every byte before the block leaves the library.
// throws: std::invalid_argument for an invalid stride, a negative size or an oversized block;
//   std::bad_alloc.
std::unique_ptr<unsigned char[]> new_pixel_block(long rows, long cols,
                                                 std::int32_t bytes_per_pixel);

}  // namespace velmora
