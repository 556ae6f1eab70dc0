// Nearest-rank percentiles of gray-value histograms, in integers.
#include "assess/tiles.h"

namespace velmora {
namespace assess {

// Adds up the bins from dark to light until the count reaches the rank; an empty histogram gives
// 0.
int percentile(const Histogram& histogram, std::int64_t numerator, std::int64_t denominator) {
    std::int64_t total = 0;
    for (std::int64_t count : histogram) total += count;
    if (total == 0) return 0;
    // Rounds up: 3/4 of 10 counts is rank 8.
    std::int64_t rank = (total * numerator + denominator - 1) / denominator;
    // Rank 0 would return 0 even with bin 0 empty.
    if (rank < 1) rank = 1;
    std::int64_t seen = 0;
    for (int v = 0; v < 256; ++v) {
        seen += histogram[v];
        if (seen >= rank) return v;
    }
    return 255;
}

}  // namespace assess
}  // namespace velmora
