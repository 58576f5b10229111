// Placing a call on the lattice of multiples of 2^grid. The grid is read
// through one decoder (dyadic), as the least exponent of the odd
// significands times powers of two; every coordinate the programme uses is
// then its double divided by 2^grid, exactly (Scale).
#pragma once

#include "bit_operations.h"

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

// Division by 2^grid as two multiplications by powers of two, each a
// normal double for every grid in [-1074, 970]: 2^-half and
// 2^-(grid - half), half = grid / 2, both exponents within [-537, 537].
// For d a multiple of 2^grid below 2^(grid + 54) in magnitude neither
// product rounds, whatever the rounding mode, and neither raises a flag: d
// times 2^-half has its lowest bit at 2^(grid - half) >= 2^-537, above the
// subnormals' last bit, and its magnitude below 2^(grid - half + 54) <=
// 2^539; the second product is d / 2^grid itself, an integer below 2^54.
struct Scale {
    double first, second;
    double of(double d) const noexcept { return d * first * second; }
};

inline double power_of_two(int exponent) noexcept {
    assert(exponent >= -1022 && exponent <= 1023);
    return from_bits(static_cast<std::uint64_t>(exponent + 1023) << 52);
}

inline Scale dividing_by_power_of_two(int grid) noexcept {
    assert(grid >= -1074 && grid <= 970);
    return {power_of_two(-(grid / 2)), power_of_two(-(grid - grid / 2))};
}

// The call placed on the lattice. Where every p is in [0, 1], a variable
// with p exactly 0 or 1 is certain (see lattice.cpp): only one of its
// children reaches the root's value.
struct Problem {
    int n;
    const double* p;
    const double* w;
    int grid;
    Scale scale;  // divides by 2^grid
    std::int64_t root;
    std::int64_t top_class;  // a leaf at u >= top_class is 1
    // Over w[1..n-1]: the positive and the negative coordinates of the
    // uncertain variables, and the sum of those certainly present.
    std::int64_t positive_above, negative_above, present_above;
    int pieces;  // kept above a row's segment at most
    bool unit_interval;  // every p[i] in [0, 1] (-0 included)
    // Some w[1..n-1] is +inf, -inf or NaN: it sends every finite threshold
    // off the lattice (special_thresholds.h), counts in no sum above, and
    // its variable combines the row with one value.
    bool weights_not_finite;
};

enum class Certainty { absent, present, uncertain };

// w / 2^grid for a w that place_on_lattice found on the lattice: an
// integer of magnitude at most 2^53 (Scale).
inline std::int64_t known_coordinate(const Problem& problem, double w) noexcept {
    const double u = problem.scale.of(w);
    assert(u == static_cast<double>(static_cast<std::int64_t>(u)) && u <= 0x1p53 && u >= -0x1p53);
    return static_cast<std::int64_t>(u);
}

inline Certainty certainty(const Problem& problem, double q) noexcept {
    if (!problem.unit_interval) return Certainty::uncertain;
    if (q == 0) return Certainty::absent;
    if (q == 1) return Certainty::present;
    return Certainty::uncertain;
}

// Whether x and the finite among w[1..n-1] lie on one lattice within 2^53
// points, w[0] being finite; fills `problem` when they do.
bool place_on_lattice(int n, double x, const double* p, const double* w, int pieces, Problem& problem) noexcept;

}  // namespace tarnwick::engine::lattice
