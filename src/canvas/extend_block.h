// Enlargement straight from the host's buffer into the new block, each byte written once.
#pragma once

#include <cstdint>
#include <memory>

namespace velmora {

// requires: arguments accepted by check_extend_arguments, new_rows >= rows, new_cols >= cols.
// ensures: a new block as image_to_buffer sizes it for new_rows x new_cols, holding the
//   caller's rows at the top left and the fill byte (0xFF when fill_white, else 0x00) in the
//   pixel bytes of the added pixels; every other byte (bytes 3 and on of a pixel, the last two
//   thirds of a gray block) is zero, whatever the input held there. Each byte is written once.
// throws: std::bad_alloc.
std::unique_ptr<unsigned char[]> extend_block(const unsigned char* data, std::int32_t cols,
                                              std::int32_t rows, std::int32_t new_cols,
                                              std::int32_t new_rows, std::int32_t bytes_per_pixel,
                                              bool fill_white);

}  // namespace velmora
