// Exact shortcut for adding one float value many times in a row to a float sum.
#pragma once

#include <cstdint>

namespace velmora {

// requires: sum >= 0 and value >= 0, both finite.
// ensures: returns what `for (count times) sum += value;` returns in single precision with
//   round-to-nearest-even, bit for bit, in far fewer steps when count is large.
float add_repeated(float sum, float value, std::uint64_t count);

}  // namespace velmora
