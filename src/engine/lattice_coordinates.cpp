#include "strict_arithmetic.h"
#include "tail.h"

#include "lattice_coordinates.h"

#include "arithmetic.h"
#include "certain_variables.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnwick::TARNWICK_ENGINE::lattice {

namespace {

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
    assert(h >= 0);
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

int include_in_grid(int grid, double d) noexcept {
    const Dyadic parts = dyadic(d);
    if (parts.significand != 0) grid = std::min(grid, parts.exponent);
    return grid;
}

// What weights_grid returns once two weights lie further apart than a
// lattice of 2^54 points spans.
constexpr int kNoLattice = 2048;

// The first index after 1 whose weight's bits differ from w[1]'s, for
// n > 1: placing adds the run of weights with one value, all ones say, at
// once. Past that run every weight is placed for itself, which costs less
// than a branch on whether its bits are new where weights change from one
// to the next.
int end_of_first_run(int n, const double* w) noexcept {
    int j = 2;
    while (j < n && same_bits(w[j], w[1])) ++j;
    return j;
}

// The exponent of the largest power of two dividing the finite among
// w[1..n-1], and w[0] too with leaf_on_grid; 1024 when all are zero. It
// returns kNoLattice as soon as one of w[1..n-1] needs more than 54 bits on
// that grid (exponent + width - grid > 54), which coordinate() refuses: the
// grid only falls as more weights come in, so none of them could be placed.
// A weight whose bits are in `seen` has been read before, or is +0 (the
// slots start at +0's bits), and adds nothing to the grid or the top:
// weights that take a few values cost a lookup each.
int weights_grid(int n, const double* w, bool leaf_on_grid) noexcept {
    int grid = leaf_on_grid ? include_in_grid(1024, w[0]) : 1024;
    int top = std::numeric_limits<int>::min();  // the largest exponent + width among w[1..n-1]
    constexpr int kSeenBits = 4;
    std::uint64_t seen[1 << kSeenBits] = {};
    for (int j = 1; j < n; ++j) {
        const std::uint64_t bits = bits_of(w[j]);
        std::uint64_t& slot = seen[(bits * 0x9e37'79b9'7f4a'7c15u) >> (64 - kSeenBits)];
        if (slot == bits) continue;
        slot = bits;
        if (!std::isfinite(w[j])) continue;
        const Dyadic parts = dyadic(w[j]);
        if (parts.significand == 0) continue;
        grid = std::min(grid, parts.exponent);
        top = std::max(top, parts.exponent + bit_width(parts.significand));
        if (top - grid > 54) return kNoLattice;
    }
    return grid;
}

// 2^970 keeps every lattice point of magnitude <= 2^53 below overflow. The
// loop, which may fail at any weight, sums every variable as uncertain and
// apart those with p exactly 0 or 1, and learns whether every p is in
// [0, 1], which tells whether those are certain. Every finite w[j] is a
// multiple of 2^grid (weights_grid), so its coordinate goes by scaling
// where it can, after a test of its reach: |w[j]| <= 2^(53 + grid) exactly
// where |w[j] / 2^grid| <= 2^53. One that is not finite adds nothing. The
// first run of equal weights is read once (end_of_first_run).
bool place_on_grid(int n, const double* p, const double* w, int grid, int pieces, Problem& problem) noexcept {
    problem = {n, p, w, grid == 1024 ? 0 : grid, 0, 0, 0, 0, 0, 0, 0, pieces, false, false, false};
    if (!std::isfinite(w[0]) || problem.grid > 970) return false;
    const double scale = coordinate_scale(problem.grid);
    const double reach = from_bits(static_cast<std::uint64_t>(53 + problem.grid + 1023) << 52);
    std::int64_t magnitude = 0, positive = 0, negative = 0;
    std::int64_t certain_positive = 0, certain_negative = 0, present = 0;
    bool zero_or_one_above = false;
    bool unit_interval = probability_in_unit_interval(p[0]);
    // The coordinate of w[j], 0 for one that is not finite.
    const auto coordinate_of = [&](int j, std::int64_t& u) {
        u = 0;
        if (!std::isfinite(w[j])) {
            problem.weights_not_finite = true;
            return true;
        }
        if (scale == 0) return coordinate(w[j], problem.grid, u);
        if (!(std::fabs(w[j]) <= reach)) return false;
        u = scaled_coordinate(w[j], scale);
        assert(u == known_coordinate(w[j], problem.grid));
        return true;
    };
    // Variables first..end-1, whose weights share coordinate u, into the
    // sums, with the products of the counts. For a run the bound on the
    // magnitude is tested before the product, which it keeps below 2^63;
    // for one variable |u| <= 2^53 already. Either way it fails where it
    // would have failed one variable at a time, the magnitude only growing.
    const auto add_run = [&](int first, int end, std::int64_t u) {
        const std::int64_t size = u < 0 ? -u : u, count = end - first;
        if (count > 1 && size != 0 && count > (kTwoTo53 - magnitude) / size) return false;
        magnitude += count * size;
        if (magnitude > kTwoTo53) return false;
        const std::int64_t point = row_point(u);
        int certain = 0, certainly_present = 0;
        bool outside = false;
        for (int k = first; k < end; ++k) {
            outside |= !probability_in_unit_interval(p[k]);
            certain += zero_or_one(p[k]) ? 1 : 0;
            certainly_present += same_bits(p[k], 1.0) ? 1 : 0;
        }
        (point > 0 ? positive : negative) += count * point;
        unit_interval = unit_interval && !outside;
        if (certain > 0) {
            zero_or_one_above = true;
            (point > 0 ? certain_positive : certain_negative) += certain * point;
            present += certainly_present * point;
        }
        return true;
    };
    if (n > 1) {
        std::int64_t u;
        if (!coordinate_of(1, u)) return false;
        const int run_end = end_of_first_run(n, w);
        if (!add_run(1, run_end, u)) return false;
        for (int k = run_end; k < n; ++k) {
            if (!coordinate_of(k, u) || !add_run(k, k + 1, u)) return false;
        }
    }
    problem.magnitude = magnitude;
    problem.top_class = ceiling_coordinate(top_class_start(w[0]), problem.grid);
    problem.certain_variables_drop_out = certain_variables_drop_out(unit_interval, p[0]);
    problem.positive_above = positive;
    problem.negative_above = negative;
    if (problem.certain_variables_drop_out) {
        problem.some_certain = zero_or_one_above;
        problem.positive_above -= certain_positive;
        problem.negative_above -= certain_negative;
        problem.present_above = present;
    }
    return true;
}

}  // namespace

// A threshold between the points of its weights' lattice. Let every weight,
// w[0] included, be a multiple of G = 2^grid, and x = y + r with y the
// multiple of G below x and 0 < r < G. Where the lattice of x and the
// weights (the finer one, g = 2^e with e < grid) holds every threshold
// exactly, each leaf threshold is x - s for s a sum of weights, a multiple
// of G, and so is y - s on the coarser lattice. Then x - s < 0 iff x < s
// iff y < s, and x - s >= w[0] iff x >= s + w[0] iff y >= s + w[0] (s and
// s + w[0] being multiples of G): every leaf at x has the class of the
// same leaf at y, every node the same operands, and the root the same
// bits. So x is swept as y, on the lattice of the weights alone, whose
// window is 2^(grid - e) times narrower. The finer lattice holds every
// threshold when |x|/g + sum |w[j]|/g <= 2^53, j >= 1.
// `grid` is that of every weight, w[0] included.
bool place_between_points(int n, double x, const double* p, const double* w, int grid, int pieces,
                          Problem& problem) noexcept {
    const Dyadic parts = dyadic(x);
    if (parts.significand == 0 || grid == 1024 || parts.exponent >= grid) return false;
    if (!place_on_grid(n, p, w, grid, pieces, problem)) return false;
    // On the finer lattice: |x|/g and the weights' sum/g, 2^shift times theirs.
    const int shift = grid - parts.exponent;
    if (shift > 53 || bit_width(parts.significand) > 54 ||
        problem.magnitude > (kTwoTo53 >> shift) ||
        static_cast<std::int64_t>(parts.significand) > kTwoTo53 - (problem.magnitude << shift)) {
        return false;
    }
    // y/G: the magnitude's floor for x > 0, its ceiling negated for x < 0.
    const std::uint64_t whole = parts.significand >> shift;
    const auto u = static_cast<std::int64_t>(parts.negative ? whole + 1 : whole);
    set_roots(problem, parts.negative ? -u : u, parts.negative ? -u : u);
    return true;
}

bool place_on_lattice(int n, double x, const double* p, const double* w, int pieces, Problem& problem) noexcept {
    if (!std::isfinite(w[0])) return false;
    const int weights = weights_grid(n, w, false);
    if (weights == kNoLattice) return false;
    if (place_between_points(n, x, p, w, include_in_grid(weights, w[0]), pieces, problem)) return true;
    if (!place_on_grid(n, p, w, include_in_grid(weights, x), pieces, problem)) return false;
    std::int64_t u;
    if (!root_coordinate(problem, x, u)) return false;
    set_roots(problem, u, u);
    return true;
}

bool place_weights(int n, const double* p, const double* w, bool leaf_on_grid, int pieces,
                   Problem& problem) noexcept {
    const int grid = weights_grid(n, w, leaf_on_grid);
    return grid != kNoLattice && place_on_grid(n, p, w, grid, pieces, problem);
}

bool root_coordinate(const Problem& problem, double x, std::int64_t& u) noexcept {
    if (!coordinate(x, problem.grid, u)) return false;
    return (u < 0 ? -u : u) <= kTwoTo53 - problem.magnitude;
}

}  // namespace tarnwick::TARNWICK_ENGINE::lattice
