// Advances a float sum over a run of equal addends by counting instead of adding.
//
// Within one binade [2^(e-1), 2^e) of the running sum every float is a multiple of the unit
// u = 2^(e-24). Write value = (k + f) * u with k an integer and 0 <= f < 1. For a sum s in the
// binade, s + value lies between the floats s + k*u and s + (k+1)*u, and rounding to nearest
// picks s + k*u when f < 1/2 and s + (k+1)*u when f > 1/2, whatever s is. So as long as the
// exact s + value stays below 2^e - u (both neighbours inside the binade), every addition adds
// the same step d = (k + [f > 1/2]) * u, and m additions add exactly m * d. Only a tie (f = 1/2)
// depends on the parity of s; such runs, sums that are zero or subnormal, and the additions
// that cross into the next binade are done one at a time.
#include "detect/run_sum.h"

#include <cfloat>
#include <cmath>

namespace velmora {

float add_repeated(float sum, float value, std::uint64_t count) {
    while (count > 0) {
        if (count < 4 || !(sum >= FLT_MIN)) {
            sum += value;
            --count;
            continue;
        }
        int e = 0;
        std::frexp(sum, &e);  // sum in [2^(e-1), 2^e)
        const double top = std::ldexp(1.0, e);
        const double unit = std::ldexp(1.0, e - 24);
        // value / unit is a power-of-two scaling of a float: exact in double.
        const double units = static_cast<double>(value) / unit;
        const double whole = std::floor(units);
        const double frac = units - whole;
        if (frac == 0.5) {
            sum += value;
            --count;
            continue;
        }
        const double step = (whole + (frac > 0.5 ? 1.0 : 0.0)) * unit;
        if (step == 0.0) return sum;  // value < u/2: the sum never moves
        // The j-th addition (j = 0, 1, ...) starts from sum + j*step and is a plain step while
        // sum + j*step + value < top - unit. Every term is a multiple of 2^(e-50) below 2^(e+1)
        // (value >= u/2 here), so these doubles are exact.
        const double room = top - unit - value - static_cast<double>(sum);
        if (room <= 0.0) {
            sum += value;
            --count;
            continue;
        }
        std::uint64_t steps = static_cast<std::uint64_t>(room / step);
        while (steps > 0 && static_cast<double>(steps - 1) * step >= room) --steps;
        while (static_cast<double>(steps) * step < room) ++steps;
        if (steps > count) steps = count;
        if (steps == 0) {
            sum += value;
            --count;
            continue;
        }
        sum = static_cast<float>(static_cast<double>(sum) + static_cast<double>(steps) * step);
        count -= steps;
    }
    return sum;
}

}  // namespace velmora
