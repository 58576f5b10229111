#include "strict_arithmetic.h"
#include "tail.h"

#include "quantile.h"

#include "all_finite.h"
#include "arithmetic.h"
#include "bit_operations.h"
#include "certain_variables.h"
#include "engine.h"

#include <cassert>
#include <cmath>
#include <cstdint>

// Where every p is in [0, 1] and every weight is finite, the value is
// monotone in the threshold: each leaf is (non-strictly) monotone in its
// threshold, each leaf threshold is a chain of rounded subtractions, which
// are monotone in their first operand, and a node (1 - q)*a + q*b with
// 1 - q and q non-negative is monotone in a and b, rounding being monotone.
// The lower tail's leaves rise from 0 to 1 - p0 to 1, so its value is
// non-decreasing, from 0 at -inf (every leaf below, and (1 - q)*0 + q*0 = 0)
// to 1 at +inf (every leaf at the top, and fl(fl(1 - q) + q) = 1); the
// upper tail's fall from 1 to p0 to 0, so its value is non-increasing, from
// 1 to 0. So "reached" is false at -inf, true at +inf, and once true stays
// true as the threshold rises: the least threshold where it holds is found
// by bisection over the doubles in their order, 64 evaluations at most. It
// is finite: from the least threshold whose leaves are all at the top
// (uniform_subtrees.h) up, the value is that at +inf.

namespace tarnwick::engine {

namespace {

#if defined(TARNWICK_UPPER_TAIL)
// The least x with sf(x) <= level, or with sf(x) < 1 for level 1.
bool reached(double value, double level) noexcept { return level < 1 ? value <= level : value < 1; }
#else
// The least x with cdf(x) >= level, or with cdf(x) > 0 for level 0.
bool reached(double value, double level) noexcept { return level > 0 ? value >= level : value > 0; }
#endif

// The doubles other than NaN in their order, -0 and +0 as one: an
// increasing map onto the integers from -key(inf) to key(inf).
std::int64_t ordered_key(double x) noexcept {
    const std::uint64_t bits = bits_of(x);
    const auto magnitude = static_cast<std::int64_t>(bits & 0x7fff'ffff'ffff'ffffu);
    return bits >> 63 ? -magnitude : magnitude;
}

double from_ordered_key(std::int64_t key) noexcept {
    const std::uint64_t magnitude = key < 0 ? 0 - static_cast<std::uint64_t>(key) : static_cast<std::uint64_t>(key);
    return from_bits(key < 0 ? magnitude | 0x8000'0000'0000'0000u : magnitude);
}

}  // namespace

bool quantile_is_defined(int n, const double* p, const double* w) noexcept {
    return probabilities_in_unit_interval(n, p) && all_finite(n, w);
}

// Invariant: not reached at `below`, reached at `above`; they close in
// until adjacent, and `above` is then the least threshold reached.
double quantile(int n, double level, const double* p, const double* w) noexcept {
    assert(quantile_is_defined(n, p, w));
    if (std::isnan(level)) return level + 0.0;
    if (!(level >= 0 && level <= 1)) return pinned_nan::default_nan();
    const double infinity = from_bits(0x7ff0'0000'0000'0000u);
    std::int64_t below = ordered_key(-infinity), above = ordered_key(infinity);
    // The gap exceeds the int64 range at first: it is taken as unsigned.
    for (std::uint64_t gap = static_cast<std::uint64_t>(above) - static_cast<std::uint64_t>(below); gap > 1;
         gap = static_cast<std::uint64_t>(above) - static_cast<std::uint64_t>(below)) {
        const auto middle = static_cast<std::int64_t>(static_cast<std::uint64_t>(below) + gap / 2);
        if (reached(evaluate(n, from_ordered_key(middle), p, w), level)) {
            above = middle;
        } else {
            below = middle;
        }
    }
    return from_ordered_key(above);
}

}  // namespace tarnwick::engine
