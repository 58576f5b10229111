#include "strict_arithmetic.h"
#include "tail.h"

#include "quantile.h"

#include "all_finite.h"
#include "arithmetic.h"
#include "bit_operations.h"
#include "certain_variables.h"
#include "engine.h"
#include "lattice.h"
#include "lattice_roots.h"
#include "lattice_row.h"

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
//
// On a lattice the search is over its points. Let w[1..n-1] be
// non-negative, w[0] and every weight multiples of 2^grid, and the top of
// the support within 2^53 grid points. Then every breakpoint of
// V_k, where its value may change as the threshold t rises, is a lattice
// point c >= 0, and V_k is constant from one breakpoint up to the next.
// V_1 changes only at 0 and at max(0, w[0]). For k >= 2 V_k(t) combines
// V_{k-1}(t) and V_{k-1}(fl(t - v)), and the least double t with
// fl(t - v) >= c is c + v: it is a double, on the lattice within range, and
// fl(c + v - v) = c; a double t below it is at least the spacing of the
// doubles below c + v away, which is no less than that below c as
// c + v >= c >= 0, so t - v is at most the double below c, and so is its
// rounding (rounding is monotone; where c = 0, t - v < 0 rounds to a
// negative double, as a difference of two distinct doubles never rounds to
// zero under gradual underflow). So the breakpoints of V_k
// are those of V_{k-1} and those moved by v, all lattice points, and the
// least threshold reaching a level is the least lattice point that does, in
// [0, top of the support], where every leaf is at the top. One sweep whose
// roots are the support's points leaves V_n at each of them in its last
// row, which a binary search reads. A negative weight would break the
// spacing argument (c + v << c), and those inputs keep the bisection.

namespace tarnwick::TARNWICK_ENGINE {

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

// NaN at a level that is NaN (its own, quieted) or outside [0, 1].
bool level_is_invalid(double level, double& nan) noexcept {
    if (std::isnan(level)) {
        nan = level + 0.0;
        return true;
    }
    if (!(level >= 0 && level <= 1)) {
        nan = pinned_nan::default_nan();
        return true;
    }
    return false;
}

bool weights_above_the_leaf_are_non_negative(int n, const double* w) noexcept {
    for (int j = 1; j < n; ++j) {
        if (!(w[j] >= 0)) return false;
    }
    return true;
}

// Every leaf is at the top from top_class + magnitude up, where w[1..n-1]
// are non-negative: the top of the support, or above it.
std::int64_t support_top(const lattice::Problem& problem) noexcept { return problem.top_class + problem.magnitude; }

// The least support point u with the level reached at u * 2^grid, reached
// at the top.
std::int64_t least_point_reached(const lattice::Problem& problem, const lattice::Row& row, double level) noexcept {
    std::int64_t first = 0, last = support_top(problem);
    while (first < last) {
        const std::int64_t middle = first + (last - first) / 2;
        if (reached(row.value(lattice::row_point(middle)), level)) {
            last = middle;
        } else {
            first = middle + 1;
        }
    }
    return last;
}

}  // namespace

bool quantile_is_defined(int n, const double* p, const double* w) noexcept {
    return probabilities_in_unit_interval(n, p) && all_finite(n, w);
}

// Invariant: not reached at `below`, reached at `above`; they close in
// until adjacent, and `above` is then the least threshold reached.
double quantile(int n, double level, const double* p, const double* w) noexcept {
    assert(quantile_is_defined(n, p, w));
    double nan;
    if (level_is_invalid(level, nan)) return nan;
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

bool support_on_lattice(int n, const double* p, const double* w, lattice::Problem& problem) noexcept {
    assert(quantile_is_defined(n, p, w));
    if (n < 2 || !weights_above_the_leaf_are_non_negative(n, w)) return false;
    if (!lattice::place_weights(n, p, w, true, kLatticeMaxPieces, problem)) return false;
    const std::int64_t top = support_top(problem);
    if (top > lattice::kTwoTo53 - problem.magnitude) return false;
    lattice::set_roots(problem, 0, top);
    return lattice::points_for_roots(problem) <= lattice::kHeapRowMaxPoints;
}

void quantiles_on_lattice(const lattice::Problem& problem, double* slots, std::ptrdiff_t m, const double* level,
                          double* out) noexcept {
    lattice::PieceBuffers<kLatticeMaxPieces> pieces;
    lattice::Row row(slots, lattice::points_for_roots(problem), problem, pieces.storage());
    lattice::sweep_roots(problem, row);
    for (std::ptrdiff_t i = 0; i < m; ++i) {
        double nan;
        out[i] = level_is_invalid(level[i], nan)
                     ? nan
                     : lattice::lattice_point(least_point_reached(problem, row, level[i]), problem.grid);
    }
}

}  // namespace tarnwick::TARNWICK_ENGINE
