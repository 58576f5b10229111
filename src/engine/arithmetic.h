// The recursion's two operations, shared by every strategy: the leaf and
// the node that combines two children.
#pragma once

#include "bit_operations.h"
#include "tail.h"

#include <cstdint>

namespace tarnwick::TARNWICK_ENGINE {

// Variable 0 alone against threshold t: the leaf, which falls in one of
// three classes: below (t < 0), the top (t >= 0 and t >= w0, that is t >=
// top_class_start(w0)), and the middle everywhere else, NaN t or w0 included
// (ordered comparisons are false for NaN). The lower tail's leaf is 0, 1
// and 1 - p0 there, P(variable 0 contributes at most t); the upper tail's is
// 1, 0 and p0, its complement. 1 - p0 has one operand that can be NaN, so
// its NaN (p0's, quieted) is the same on every platform; the upper tail's
// middle is p0 itself, a NaN quieted alike: a signalling NaN returned as it
// is would come back quiet from 32-bit x86 (doubles are returned through the
// x87 stack) and not from other platforms. Its NaN test reads the bits, so
// that a signalling p0 raises nothing it would not raise in 1 - p0.
#if defined(TARNWICK_UPPER_TAIL)
inline constexpr double kLeafBelow = 1.0;
inline constexpr double kLeafTop = 0.0;

inline double leaf_middle(double p0) noexcept {
    const std::uint64_t bits = bits_of(p0);
    const bool nan = (bits & 0x7fff'ffff'ffff'ffffu) > 0x7ff0'0000'0000'0000u;
    return nan ? from_bits(bits | 0x0008'0000'0000'0000u) : p0;
}
#else
inline constexpr double kLeafBelow = 0.0;
inline constexpr double kLeafTop = 1.0;

inline double leaf_middle(double p0) noexcept { return 1 - p0; }
#endif

// max(0, w0): the least threshold of the top class, for w0 not NaN (a NaN
// w0 puts no leaf there).
inline double top_class_start(double w0) noexcept { return w0 > 0 ? w0 : 0.0; }

inline double leaf(double t, double p0, double w0) noexcept {
    if (t < 0) return kLeafBelow;
    if (t >= w0) return kLeafTop;
    return leaf_middle(p0);
}

// Which NaN a NaN result carries is the one thing IEEE 754 leaves open, and
// both compilers and processors use that freedom: the operands of * and +
// may be commuted, and x86 and ARM choose differently between two NaNs. It
// is pinned here, for every platform and whatever the compiler did: the
// node is evaluated as written, left to right; an operation with a NaN
// operand returns its first NaN operand, quieted; an invalid operation on
// numbers (0 * inf, inf - inf) returns the default NaN 0xfff8000000000000.
namespace pinned_nan {

inline double quieted(double nan) noexcept { return from_bits(bits_of(nan) | 0x0008'0000'0000'0000u); }

inline double default_nan() noexcept { return from_bits(0xfff8'0000'0000'0000u); }

inline double times(double u, double v) noexcept {
    if (u != u) return quieted(u);
    if (v != v) return quieted(v);
    const double product = u * v;
    return product != product ? default_nan() : product;
}

inline double plus(double u, double v) noexcept {
    if (u != u) return quieted(u);
    if (v != v) return quieted(v);
    const double sum = u + v;
    return sum != sum ? default_nan() : sum;
}

// The node when its value is NaN, spelled out operation by operation.
inline double combine(double q, double a, double b) noexcept {
    const double absent_factor = q != q ? quieted(q) : 1 - q;
    return plus(times(absent_factor, a), times(q, b));
}

}  // namespace pinned_nan

// (1 - q)*a + q*b, each product rounded on its own, then added. A result
// that is a number does not depend on operand order; only a NaN needs the
// pinned rule, so only a NaN pays for it.
inline double combine(double q, double a, double b) noexcept {
    const double value = (1 - q) * a + q * b;
    return value == value ? value : pinned_nan::combine(q, a, b);
}

}  // namespace tarnwick::TARNWICK_ENGINE
