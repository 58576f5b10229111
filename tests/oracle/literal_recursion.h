// The reference every result is held to: the recursion exactly as documented,
// scratch copies and all. Deliberately naive; it is the definition of the bits.
#pragma once

#if defined(_WIN32)
#include <malloc.h>
#else
#include <alloca.h>
#endif

#include <cstdint>
#include <cstring>
#include <limits>

namespace tarnwick::test {

// IEEE 754 leaves open which NaN a NaN result carries, and compilers commute
// the operands of * and + at will. The library's rule, spelled out here
// independently of its code: operations are evaluated as written; one with
// a NaN operand returns its first NaN operand, quieted; an invalid operation
// on numbers returns the default NaN 0xfff8000000000000.
namespace written_order {

inline double quiet(double nan) {
    std::uint64_t bits;
    std::memcpy(&bits, &nan, sizeof bits);
    bits |= std::uint64_t{1} << 51;
    std::memcpy(&nan, &bits, sizeof bits);
    return nan;
}

inline bool is_nan(double v) { return v != v; }

inline double invalid() {
    const std::uint64_t bits = 0xfff8000000000000u;
    double nan;
    std::memcpy(&nan, &bits, sizeof nan);
    return nan;
}

inline double subtract(double u, double v) {
    if (is_nan(u)) return quiet(u);
    if (is_nan(v)) return quiet(v);
    const double r = u - v;
    return is_nan(r) ? invalid() : r;
}

inline double multiply(double u, double v) {
    if (is_nan(u)) return quiet(u);
    if (is_nan(v)) return quiet(v);
    const double r = u * v;
    return is_nan(r) ? invalid() : r;
}

inline double add(double u, double v) {
    if (is_nan(u)) return quiet(u);
    if (is_nan(v)) return quiet(v);
    const double r = u + v;
    return is_nan(r) ? invalid() : r;
}

}  // namespace written_order

// The plain operators, as a host's own copy of the recursion would have
// them: the same bits wherever the result is a number.
struct PlainArithmetic {
    static double subtract(double u, double v) { return u - v; }
    static double multiply(double u, double v) { return u * v; }
    static double add(double u, double v) { return u + v; }
};

struct WrittenOrderArithmetic {
    static double subtract(double u, double v) { return written_order::subtract(u, v); }
    static double multiply(double u, double v) { return written_order::multiply(u, v); }
    static double add(double u, double v) { return written_order::add(u, v); }
};

// The lower tail, P(S <= x), and the upper tail, P(S > x) where w[0] >= 0
// and every p is in [0, 1]: one tree of nodes over complemented leaves.
enum class Tail { lower, upper };

// A leaf's value below 0 and at the top (x >= w[0] as well as x >= 0).
template <Tail tail>
inline constexpr double kLeafBelow = tail == Tail::lower ? 0.0 : 1.0;
template <Tail tail>
inline constexpr double kLeafTop = tail == Tail::lower ? 1.0 : 0.0;

template <class Arithmetic, Tail tail>
double leaf_middle(double p0) {
    if constexpr (tail == Tail::lower) {
        return Arithmetic::subtract(1, p0);
    } else {
        // p0 itself, a NaN quieted as every operation quiets it: a signalling
        // NaN returned as it is would come back quiet from some platforms
        // (32-bit x86 returns doubles through the x87 stack) and not others.
        return written_order::is_nan(p0) ? written_order::quiet(p0) : p0;
    }
}

template <class Arithmetic, Tail tail>
double recursion_with_copies(int n, double x, const double* p, const double* w) {
    if (n == 1) {
        if (x < 0) return kLeafBelow<tail>;
        if (x >= w[0]) return kLeafTop<tail>;
        return leaf_middle<Arithmetic, tail>(p[0]);
    }
    const double q = p[n - 1];
    const double v = w[n - 1];
    const auto count = static_cast<unsigned>(n - 1);
    auto* p_copy = static_cast<double*>(alloca(count * sizeof(double)));
    auto* w_copy = static_cast<double*>(alloca(count * sizeof(double)));
    for (unsigned i = 0; i < count; ++i) {
        p_copy[i] = p[i];
        w_copy[i] = w[i];
    }
    const double a = recursion_with_copies<Arithmetic, tail>(n - 1, x, p_copy, w_copy);
    const double b = recursion_with_copies<Arithmetic, tail>(n - 1, x - v, p_copy, w_copy);
    const double absent = Arithmetic::multiply(Arithmetic::subtract(1, q), a);
    const double present = Arithmetic::multiply(q, b);
    return Arithmetic::add(absent, present);
}

// The reference: every bit, NaNs included. n == 0 is the empty sum S = 0,
// the step at zero between the leaf's values below and at the top, and a
// NaN x propagates quieted; n < 0 is the quiet NaN 0x7ff8000000000000.
template <Tail tail = Tail::lower>
double literal_recursion(int n, double x, const double* p, const double* w) {
    if (n < 0) return std::numeric_limits<double>::quiet_NaN();
    if (n == 0) {
        if (x < 0) return kLeafBelow<tail>;
        if (x >= 0) return kLeafTop<tail>;
        return written_order::quiet(x);
    }
    return recursion_with_copies<WrittenOrderArithmetic, tail>(n, x, p, w);
}

// What a host had before this library, for timing it.
inline double host_recursion(int n, double x, const double* p, const double* w) {
    return recursion_with_copies<PlainArithmetic, Tail::lower>(n, x, p, w);
}

}  // namespace tarnwick::test
