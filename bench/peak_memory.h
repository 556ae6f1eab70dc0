// Counts the bytes held through the global operator new of this program, with their peak.
#pragma once

#include <cstddef>

namespace velmora::bench {

// Bytes currently allocated through operator new / new[].
std::size_t live_bytes();
// Sets the peak to the current live count.
void reset_peak();
// The largest live count since the last reset_peak().
std::size_t peak_bytes();

}  // namespace velmora::bench
