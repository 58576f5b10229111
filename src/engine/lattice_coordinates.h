// Placing a call on the lattice of multiples of 2^grid. Every double is read
// through one decoder (dyadic), as an odd significand times a power of two;
// the grid is the least of those exponents, and every coordinate the
// programme uses is a significand shifted by its exponent's distance from
// the grid.
#pragma once

#include "bit_operations.h"
#include "tail.h"

#include <cassert>
#include <cstdint>

namespace tarnwick::engine::lattice {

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

// The call placed on the lattice. Where every p is in [0, 1], a variable
// with p exactly 0 or 1 is certain (see lattice.cpp): only one of its
// children reaches the root's value.
struct Problem {
    int n;
    const double* p;
    const double* w;
    int grid;
    std::int64_t root;
    std::int64_t top_class;  // a leaf at u >= top_class is 1
    // Over w[1..n-1]: the positive and the negative coordinates of the
    // uncertain variables, and the sum of those certainly present.
    std::int64_t positive_above, negative_above, present_above;
    int pieces;  // kept above a row's segment at most
    bool certain_variables_drop_out;  // certain_variables.h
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

}  // namespace tarnwick::engine::lattice
