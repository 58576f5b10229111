// Placing a call on the lattice of multiples of 2^grid. Every double is read
// through one decoder (dyadic), as an odd significand times a power of two;
// the grid is the least of those exponents, and every coordinate the
// programme uses is a significand shifted by its exponent's distance from
// the grid.
#pragma once

#include "bit_operations.h"
#include "tail.h"

#include <cassert>
#include <cmath>
#include <cstdint>

namespace tarnwick::TARNWICK_ENGINE::lattice {

inline constexpr std::int64_t kTwoTo53 = std::int64_t{1} << 53;
inline constexpr std::int64_t kBeyondReach = std::int64_t{1} << 55;  // above any |u| on the lattice

// |d| = significand * 2^exponent with an odd significand; significand 0 for +-0.
struct Dyadic {
    std::uint64_t significand;
    int exponent;
    bool negative;
};

inline Dyadic dyadic(double d) noexcept {
    const std::uint64_t bits = bits_of(d);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    std::uint64_t significand = bits & 0x000f'ffff'ffff'ffffu;
    int exponent = -1074;
    if (biased != 0) {
        significand |= std::uint64_t{1} << 52;
        exponent = biased - 1075;
    }
    if (significand != 0) {
        const int zeros = trailing_zeros(significand);
        significand >>= zeros;
        exponent += zeros;
    }
    return {significand, exponent, (bits >> 63) != 0};
}

// d / 2^grid for a d that place_on_lattice found on the lattice: a multiple
// of 2^grid, so its odd significand's exponent is at least grid, and at most
// 2^53 grid steps.
inline std::int64_t known_coordinate(double d, int grid) noexcept {
    const Dyadic parts = dyadic(d);
    if (parts.significand == 0) return 0;
    const int shift = parts.exponent - grid;
    assert(shift >= 0 && bit_width(parts.significand) + shift <= 54);
    const auto magnitude = static_cast<std::int64_t>(parts.significand << shift);
    assert(magnitude <= kTwoTo53);
    return parts.negative ? -magnitude : magnitude;
}

// Coordinates by scaling. A multiple d of 2^grid with |d / 2^grid| <= 2^53
// is that integer times 2^grid, so d * 2^-grid is the integer exactly where
// 2^-grid is a normal double (grid from -1023 to 1022): scaling by a power
// of two is exact while the product is normal or zero, as such an integer
// is, and neither the product nor its conversion raises a flag. On 32-bit
// x86 the conversion to a 64-bit integer is x87 arithmetic, so there the
// bits are decoded instead (scale 0).
#if defined(__i386__) || defined(_M_IX86)
#define TARNWICK_COORDINATES_BY_SCALING 0
#else
#define TARNWICK_COORDINATES_BY_SCALING 1
#endif

// 2^-grid where coordinates go by scaling, else 0.
inline double coordinate_scale(int grid) noexcept {
    if (!TARNWICK_COORDINATES_BY_SCALING || grid < -1023 || grid > 1022) return 0;
    return from_bits(static_cast<std::uint64_t>(1023 - grid) << 52);
}

// d / 2^grid for a multiple d of 2^grid within 2^53 grid steps of 0, with
// scale = coordinate_scale(grid) != 0.
inline std::int64_t scaled_coordinate(double d, double scale) noexcept {
    assert(scale != 0);
#if TARNWICK_COORDINATES_BY_SCALING
    return static_cast<std::int64_t>(d * scale);
#else
    static_cast<void>(d);
    static_cast<void>(scale);
    return 0;
#endif
}

// Which way the row runs. V_k(u) = combine(q, V_{k-1}(u), V_{k-1}(u - v))
// read at u' = -u is the same recursion with weight -v, over the leaf moved
// to 0 for u' <= -top_class, p0 on (-top_class, 0], 1 above: the lower
// tail's leaf with its middle moved, whose values rise with u' as the lower
// tail's rise with u. So the upper tail's rows run mirrored: every row then
// rises from the value below it to the band just under 1 at its top, which
// the row keeps as pieces (lattice_row.cpp), in either tail. Row points are
// kRowDirection * u for thresholds u, weights kRowDirection * v.
#if defined(TARNWICK_UPPER_TAIL)
inline constexpr std::int64_t kRowDirection = -1;
#else
inline constexpr std::int64_t kRowDirection = 1;
#endif

// The call placed on the lattice. Where every p is in [0, 1], a variable
// with p exactly 0 or 1 is certain (see lattice.cpp): only one of its
// children reaches the root's value.
struct Problem {
    int n;
    const double* p;
    const double* w;
    int grid;
    // The row points whose values the sweep reads, root <= last_root: one
    // root for a single threshold, a range for many (set_roots).
    std::int64_t root, last_root;
    std::int64_t top_class;  // a leaf at a threshold u >= top_class is at the top
    // Over w[1..n-1], in row points (kRowDirection times the coordinate):
    // the positive and the negative ones of the uncertain variables, and
    // the sum of those certainly present.
    std::int64_t positive_above, negative_above, present_above;
    // The sum of |coordinate| over the finite w[1..n-1]: a root u is within
    // reach where |u| + magnitude <= 2^53.
    std::int64_t magnitude;
    int pieces;  // kept above a row's segment at most
    bool certain_variables_drop_out;  // certain_variables.h
    // Some variable of w[1..n-1] is certain (p exactly 0 or 1, where
    // certain variables drop out).
    bool some_certain;
    // Some w[1..n-1] is +inf, -inf or NaN: it sends every finite threshold
    // off the lattice (special_thresholds.h), counts in no sum above, and
    // its variable combines the row with one value.
    bool weights_not_finite;
};

enum class Certainty { absent, present, uncertain };

inline Certainty certainty(const Problem& problem, double q) noexcept {
    if (!problem.certain_variables_drop_out) return Certainty::uncertain;
    if (q == 0) return Certainty::absent;
    if (q == 1) return Certainty::present;
    return Certainty::uncertain;
}

// Whether x and the finite among w[1..n-1] lie on one lattice within 2^53
// points, w[0] being finite; fills `problem` when they do.
bool place_on_lattice(int n, double x, const double* p, const double* w, int pieces, Problem& problem) noexcept;

// The weights alone on the grid of the finite among w[1..n-1] (and of w[0]
// too, with leaf_on_grid), for roots placed later: fills `problem` but its
// roots when they fit within 2^53 points and w[0] is finite.
bool place_weights(int n, const double* p, const double* w, bool leaf_on_grid, int pieces,
                   Problem& problem) noexcept;

// The coordinate of threshold x on problem's lattice, when x is one of its
// points within reach.
bool root_coordinate(const Problem& problem, double x, std::int64_t& u) noexcept;

// Where the row holds threshold coordinate u.
inline std::int64_t row_point(std::int64_t u) noexcept { return kRowDirection * u; }

// The row points of a problem's finite weights, each found again only
// when its bits differ from the last weight's (weights repeat: all ones, a
// few integers).
class RowPoints {
public:
    explicit RowPoints(int grid) noexcept : grid_(grid), scale_(coordinate_scale(grid)) {}

    // The row point of a finite weight.
    std::int64_t of(double w) noexcept {
        std::int64_t point = 0;
        const bool finite = of_finite(w, point);
        assert(finite);
        static_cast<void>(finite);
        return point;
    }

    // Whether w is finite, and then its row point.
    bool of_finite(double w, std::int64_t& point) noexcept {
        const std::uint64_t bits = bits_of(w);
        if (bits != last_bits_) {
            if (!std::isfinite(w)) return false;
            last_bits_ = bits;
            last_point_ = row_point(scale_ != 0 ? scaled_coordinate(w, scale_) : known_coordinate(w, grid_));
            assert(last_point_ == row_point(known_coordinate(w, grid_)));
        }
        point = last_point_;
        return true;
    }

private:
    int grid_;
    double scale_;
    // Initially +0, whose row point is 0: every bit pattern the cache can
    // hold is a finite weight's, with that weight's point.
    std::uint64_t last_bits_ = 0;
    std::int64_t last_point_ = 0;
};

// The roots of the thresholds first..last, first <= last.
inline void set_roots(Problem& problem, std::int64_t first, std::int64_t last) noexcept {
    problem.root = kRowDirection > 0 ? first : -last;
    problem.last_root = kRowDirection > 0 ? last : -first;
}

// The lattice point u * 2^grid, for |u| <= 2^53: exact, and built from its
// bits, since converting a 64-bit integer to a double is x87 arithmetic on
// 32-bit x86.
inline double lattice_point(std::int64_t u, int grid) noexcept {
    if (u == 0) return 0.0;
    const std::uint64_t sign = u < 0 ? 0x8000'0000'0000'0000u : 0;
    std::uint64_t significand = u < 0 ? 0 - static_cast<std::uint64_t>(u) : static_cast<std::uint64_t>(u);
    const int zeros = trailing_zeros(significand);
    significand >>= zeros;
    const int exponent = grid + zeros;  // the point is significand * 2^exponent, significand odd
    const int width = bit_width(significand);
    assert(width <= 53 && exponent >= -1074 && exponent + width <= 1024);
    if (exponent + width - 1 < -1022) return from_bits(sign | significand << (exponent + 1074));
    const auto biased = static_cast<std::uint64_t>(exponent + width - 1 + 1023);
    return from_bits(sign | biased << 52 | ((significand << (53 - width)) & 0x000f'ffff'ffff'ffffu));
}

}  // namespace tarnwick::TARNWICK_ENGINE::lattice
