#include "strict_arithmetic.h"

#include "lattice.h"

#include "arithmetic.h"
#include "bit_operations.h"
#include "uniform_subtrees.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tarnwick::engine {

namespace {

constexpr std::int64_t kTwoTo53 = std::int64_t{1} << 53;
constexpr std::int64_t kBeyondReach = std::int64_t{1} << 55;  // above any |u - P| on the lattice

// |d| = significand * 2^exponent with an odd significand; significand 0 for +-0.
struct Dyadic {
    std::uint64_t significand;
    int exponent;
    bool negative;
};

Dyadic dyadic(double d) noexcept {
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

// d / 2^grid as an integer, when it is one of magnitude <= 2^53.
bool coordinate(double d, int grid, std::int64_t& u) noexcept {
    const Dyadic parts = dyadic(d);
    if (parts.significand == 0) {
        u = 0;
        return true;
    }
    const int shift = parts.exponent - grid;
    if (shift < 0 || bit_width(parts.significand) + shift > 54) return false;
    const auto magnitude = static_cast<std::int64_t>(parts.significand << shift);
    if (magnitude > kTwoTo53) return false;
    u = parts.negative ? -magnitude : magnitude;
    return true;
}

// ceil(h / 2^grid) for finite h >= 0, capped at kBeyondReach.
std::int64_t ceiling_coordinate(double h, int grid) noexcept {
    const Dyadic parts = dyadic(h);
    if (parts.significand == 0) return 0;
    if (parts.exponent >= grid) {
        const int shift = parts.exponent - grid;
        if (bit_width(parts.significand) + shift > 55) return kBeyondReach;
        return static_cast<std::int64_t>(parts.significand << shift);
    }
    const int shift = grid - parts.exponent;
    if (shift >= 64) return 1;
    const std::uint64_t below = parts.significand >> shift;
    const bool remainder = (parts.significand & ((std::uint64_t{1} << shift) - 1)) != 0;
    return static_cast<std::int64_t>(below + (remainder ? 1 : 0));
}

// The exponent of the largest power of two dividing x and w[1..n-1].
int common_grid(int n, double x, const double* w) noexcept {
    int grid = 1024;
    const auto include = [&grid](double d) {
        const Dyadic parts = dyadic(d);
        if (parts.significand != 0) grid = std::min(grid, parts.exponent);
    };
    include(x);
    for (int j = 1; j < n; ++j) include(w[j]);
    return grid == 1024 ? 0 : grid;
}

double power_of_two(int exponent) noexcept {  // exponent in [-1074, 1023]
    return from_bits(exponent >= -1022 ? static_cast<std::uint64_t>(exponent + 1023) << 52
                                       : std::uint64_t{1} << (exponent + 1074));
}

struct Range {
    std::int64_t lo, hi;  // empty when lo > hi
    std::int64_t size() const noexcept { return lo > hi ? 0 : hi - lo + 1; }
};

// Sums of lattice weights, positive and negative parts apart, of the
// variables below the current count (w[1..k-1]) and of those above it
// (w[k..n-1]): the extreme paths of the subtree and of the way down to it.
struct Sums {
    std::int64_t positive_below = 0, negative_below = 0;
    std::int64_t positive_above = 0, negative_above = 0;

    void step_up(std::int64_t weight) noexcept {  // the variable of this weight moves below
        if (weight > 0) {
            positive_below += weight;
            positive_above -= weight;
        } else {
            negative_below += weight;
            negative_above -= weight;
        }
    }
};

// The lattice points where a count-k node can be reached from the root and
// its leaves do not all share a class: every leaf is below 0 for
// u < negative_below, every leaf is in the top class for
// u >= positive_below + top_class.
Range mixed_window(const Sums& sums, std::int64_t root, std::int64_t top_class) noexcept {
    return {std::max(sums.negative_below, root - sums.positive_above),
            std::min(sums.positive_below + top_class - 1, root - sums.negative_above)};
}

}  // namespace

bool evaluate_on_lattice(int n, double x, const double* p, const double* w, double& result) noexcept {
    // 2^970 keeps every lattice point of magnitude <= 2^53 below overflow.
    const int grid = common_grid(n, x, w);
    if (grid > 970) return false;
    std::int64_t root;
    if (!coordinate(x, grid, root)) return false;
    Sums sums;
    std::int64_t magnitude = root < 0 ? -root : root;
    for (int j = 1; j < n; ++j) {
        std::int64_t u;
        if (!coordinate(w[j], grid, u)) return false;
        (u > 0 ? sums.positive_above : sums.negative_above) += u;
        magnitude += u < 0 ? -u : u;
        if (magnitude > kTwoTo53) return false;
    }
    const double spacing = power_of_two(grid);
    const std::int64_t top_class = ceiling_coordinate(w[0] > 0 ? w[0] : 0.0, grid);

    // rows[k % 2] holds V_k on `needed`: the lattice points level k + 1
    // reads (the root alone, at the top). Every needed point is reachable
    // from the root, so below the mixed window all its leaves are below 0
    // and above it all are in the top class.
    double rows[2][kLatticeRowCapacity];
    Range previous{0, -1};
    double all_zero = 0, all_one = 1;  // uniform chains of the current count
    std::int64_t weight = 0;           // w[k-1] on the lattice
    for (int k = 1; k <= n; ++k) {
        Range needed{root, root};
        std::int64_t next_weight = 0;
        if (k < n) {
            coordinate(w[k], grid, next_weight);
            Sums above = sums;
            above.step_up(next_weight);
            const Range next = mixed_window(above, root, top_class);
            needed = next.size() == 0 ? next
                                      : Range{std::min(next.lo, next.lo - next_weight),
                                              std::max(next.hi, next.hi - next_weight)};
        }
        if (needed.size() > kLatticeRowCapacity) return false;

        double* const row = rows[k % 2];
        const auto at = [&needed](std::int64_t u) { return static_cast<std::ptrdiff_t>(u - needed.lo); };
        if (k == 1) {
            for (std::int64_t u = needed.lo; u <= needed.hi; ++u) {
                row[at(u)] = leaf(static_cast<double>(u) * spacing, p[0], w[0]);
            }
        } else {
            const Range window = mixed_window(sums, root, top_class);
            const Range mixed{std::max(needed.lo, window.lo), std::min(needed.hi, window.hi)};
            for (std::int64_t u = needed.lo; u <= needed.hi && u < window.lo; ++u) row[at(u)] = all_zero;
            for (std::int64_t u = std::max(needed.lo, window.hi + 1); u <= needed.hi; ++u) row[at(u)] = all_one;
            if (mixed.size() > 0) {
                const double* const absent = rows[(k + 1) % 2] + static_cast<std::ptrdiff_t>(mixed.lo - previous.lo);
                combine_rows(p[k - 1], absent, absent - static_cast<std::ptrdiff_t>(weight), row + at(mixed.lo),
                             static_cast<std::ptrdiff_t>(mixed.size()));
            }
        }
        previous = needed;
        weight = next_weight;
        if (k < n) {
            sums.step_up(next_weight);
            all_zero = chain_step(all_zero, p[k]);
            all_one = chain_step(all_one, p[k]);
        }
    }
    result = rows[n % 2][0];
    return true;
}

}  // namespace tarnwick::engine
