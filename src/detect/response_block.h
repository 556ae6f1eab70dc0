// A block of Laplacian responses added to a float sum beyond 2^24 at once, equal bit for bit to
// adding them one by one.
//
// Let |s| lie in the binade [2^(e-1), 2^e), e > 24, where the floats are the multiples of
// u = 2^(e-24), an integer power of two (2 or more), and let a = |s| / u in [2^23, 2^24). The
// responses x are integers; with the sign sigma of s, s + x = sigma * (|s| + sigma * x), and
// rounding to nearest is symmetric, so take y = sigma * x. While the exact |s| + y stays in
// [2^(e-1), 2^e - u/2) it rounds to a multiple of u on this grid: to a + k units with
// k = floor((y + u/2) / u), the nearest, unless y is a tie (y + u/2 a multiple of u), where the
// result is the even one of a + k - 1 and a + k (tie_parity.h walks those parities, the low bits
// of the k). Every step moves a by at most |y| / u + 1/2, or by one more at a corrected tie, so
// a block of n responses whose magnitudes sum to B moves it by at most B / u + 2n: when a stays
// within [2^23 + 1, 2^24 - 1] by that bound, every exact intermediate sum lies in the binade and
// the block's in-order float sum is sigma * (a + sum k - corrected ties) * u, an exact float.
// The k are formed in 16-bit lanes: |y| <= 1020 and u / 2 <= 512 (sums below 2^34).
#pragma once

#include <cstdint>

namespace velmora {

// requires: v[0..count-1] responses in -1020..1020, count a multiple of 16 (at most 2^16);
//   magnitude the sum of their magnitudes.
// ensures: when |sum| >= 2^24 and the bound above holds, sum becomes the in-order float sum of
//   sum and the responses, and the result is true; otherwise false and sum is unchanged.
bool add_response_block(float& sum, const std::int16_t* v, int count, std::int64_t magnitude);

}  // namespace velmora
