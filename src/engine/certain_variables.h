// Variables whose probability is exactly 0 or exactly 1.
//
// Where every p[i] lies in [0, 1], every value of the recursion is a double
// in [0, 1] other than -0, provided no leaf is -0. The lower tail's leaves
// are +0, 1 and 1 - p0, and 1 - p0 is in [0, 1] (Sterbenz, or a rounding of
// a value in [0, 1]), with 1 - 1 = +0 in round-to-nearest; the upper tail's
// are 1, +0 and p0 itself, so there p0 must not be -0. At a node with q in
// [0, 1], 1 - q is in [0, 1], both products are of non-negative finite
// doubles, hence +0 or positive, and a sum of two of those is +0 only as
// +0 + +0 = +0. (-0 as q changes none of it: 1 - (-0) = 1, and -0 times a
// non-negative finite value is -0, which added to a value v >= +0 gives v,
// +0 for v = +0.) So for values a and b of two children:
//   q = 0 (or -0): (1 - q)*a + q*b = 1*a + (+-0) = a exactly, a being finite
//                  and not -0 (for a = +0: +0 + -0 = +0 + +0 = +0);
//   q = 1:         (1 - q)*a + q*b = (+0)*a + 1*b = +0 + b = b exactly.
// A certainly absent variable leaves a subtree's value as its absent
// child's, a certainly present one as its present child's: the recursion's
// bits without evaluating the other child. With a probability outside
// [0, 1] anywhere, or a -0 leaf, the identities fail (-0 values, 0 * inf),
// and nothing is skipped.
#pragma once

#include "arithmetic.h"
#include "bit_operations.h"
#include "tail.h"

#include <cstdint>

namespace tarnwick::TARNWICK_ENGINE {

// Read from the bits, so that a NaN raises no invalid flag: the doubles
// from +0 to 1 are the bit patterns from 0 to that of 1, and -0 is the one
// other double in [0, 1].
inline bool probability_in_unit_interval(double q) noexcept {
    constexpr std::uint64_t kOne = 0x3ff0'0000'0000'0000u, kMinusZero = 0x8000'0000'0000'0000u;
    const std::uint64_t bits = bits_of(q);
    return bits <= kOne || bits == kMinusZero;
}

inline bool probabilities_in_unit_interval(int n, const double* p) noexcept {
    for (int i = 0; i < n; ++i) {
        if (!probability_in_unit_interval(p[i])) return false;
    }
    return true;
}

// Whether q is strictly between 0 and 1: the bits of (0, 1) are 1 to those
// of 1 less one, and every other double's (-0, 1, negative, NaN) lie
// outside them.
inline bool strictly_between_zero_and_one(double q) noexcept {
    return bits_of(q) - 1 < bits_of(1.0) - 1;
}

// Whether q is exactly 0 or 1, read from the bits (no flag for a
// signalling NaN): the certain variables where certain variables drop out.
inline bool zero_or_one(double q) noexcept {
    const std::uint64_t bits = bits_of(q);
    return (bits << 1) == 0 || bits == bits_of(1.0);
}

// Whether certain variables drop out, for every p in [0, 1] or not and the
// leaf's p0.
inline bool certain_variables_drop_out(bool unit_interval, double p0) noexcept {
    return unit_interval && !same_bits(leaf_middle(p0), -0.0);
}

inline bool certain_variables_drop_out(int n, const double* p) noexcept {
    return n == 0 || certain_variables_drop_out(probabilities_in_unit_interval(n, p), p[0]);
}

}  // namespace tarnwick::TARNWICK_ENGINE
