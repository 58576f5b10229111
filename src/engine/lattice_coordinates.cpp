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

// Whether d is a whole number within 2^53 of 0, read from its bits, so that
// nothing is converted (and no flag raised) for a d that is not: +-0, or
// 1 <= |d| <= 2^53, whose exponent e = biased - 1023 is in [0, 53]; of its
// 52 fraction bits the e highest are the integer's and the 52 - e lowest
// (none from e = 52 up) must be zero.
bool whole_within_2to53(double d) noexcept {
    constexpr std::uint64_t kFraction = (std::uint64_t{1} << 52) - 1;
    const std::uint64_t magnitude = bits_of(d) & ~(std::uint64_t{1} << 63);
    if (magnitude == 0) return true;
    constexpr std::uint64_t kOne = 0x3ff0'0000'0000'0000u, kTop = 0x4340'0000'0000'0000u;  // 1 and 2^53
    if (magnitude - kOne > kTop - kOne) return false;  // below 1, above 2^53, infinite or NaN
    const int e = static_cast<int>(magnitude >> 52) - 1023;
    return (magnitude & (kFraction >> e)) == 0;
}

// The value of a whole d within 2^53 of 0: converted where that is exact
// and raises nothing (as scaling by 1 is), decoded from the bits on 32-bit
// x86.
std::int64_t whole_value(double d) noexcept {
    assert(whole_within_2to53(d));
    return coordinate_scale(0) != 0 ? scaled_coordinate(d, 1.0) : known_coordinate(d, 0);
}

// Sums on grid 0 stay within this, so that adding a weight of at most 2^53
// to one never overflows.
constexpr std::int64_t kWholeSumsBound = std::int64_t{1} << 62;

// The common call in one pass: every w[1..n-1] a whole number within 2^53
// of 0, not all zero, and every p[1..n-1] strictly between 0 and 1. On
// grid 0 each coordinate is the weight itself. The grid of the weights is
// then z, the lowest set bit of the OR of their magnitudes: the least
// exponent of their odd significands, as weights_grid finds it, which
// never stops early here (every coordinate on grid 0 has at most 54 bits).
// Every coordinate on grid 0 is a multiple of 2^z, and so is every sum of
// them, which shifts down to grid z exactly. No variable is certain, every p
// is in [0, 1] but perhaps p[0], and the sums are those of place_on_grid on
// grid z, which fails exactly where the magnitude on grid z passes 2^53
// (the magnitude only grows as weights are added). Returns false, with
// nothing concluded, where any of this fails or the sums on grid 0 pass
// kWholeSumsBound; the first run of equal weights is read once, as
// place_on_grid does.
bool place_whole_weights(int n, const double* p, const double* w, int pieces, Problem& problem) noexcept {
    if (n < 2 || !std::isfinite(w[0]) || !whole_within_2to53(w[1])) return false;
    // The positive row points and the negative ones' magnitudes: the
    // magnitude is their sum.
    std::int64_t up = 0, down = 0;
    std::uint64_t all_bits = 0;
    const auto add = [&](std::int64_t u, std::int64_t count) {
        const std::int64_t size = u < 0 ? -u : u;
        all_bits |= static_cast<std::uint64_t>(size);
        (row_point(u) > 0 ? up : down) += count * size;
    };
    const int run_end = end_of_first_run(n, w);
    for (int k = 1; k < run_end; ++k) {
        if (!strictly_between_zero_and_one(p[k])) return false;
    }
    const std::int64_t first = whole_value(w[1]);
    if (first != 0 && run_end - 1 > kWholeSumsBound / (first < 0 ? -first : first)) return false;
    add(first, run_end - 1);
    for (int k = run_end; k < n; ++k) {
        if (!whole_within_2to53(w[k]) || !strictly_between_zero_and_one(p[k])) return false;
        add(whole_value(w[k]), 1);
        if (up + down > kWholeSumsBound) return false;
    }
    if (all_bits == 0) return false;
    const int grid = trailing_zeros(all_bits);
    const std::int64_t magnitude = (up >> grid) + (down >> grid);
    if (magnitude > kTwoTo53) return false;
    const bool unit_interval = probability_in_unit_interval(p[0]);
    problem = {n, p, w, grid, 0, 0, ceiling_coordinate(top_class_start(w[0]), grid), up >> grid, -(down >> grid),
               0, magnitude, pieces, certain_variables_drop_out(unit_interval, p[0]), false, false};
    return true;
}

[[maybe_unused]] bool same_placing(const Problem& a, const Problem& b) noexcept {
    return a.n == b.n && a.p == b.p && a.w == b.w && a.grid == b.grid && a.root == b.root &&
           a.last_root == b.last_root && a.top_class == b.top_class && a.positive_above == b.positive_above &&
           a.negative_above == b.negative_above && a.present_above == b.present_above &&
           a.magnitude == b.magnitude && a.pieces == b.pieces &&
           a.certain_variables_drop_out == b.certain_variables_drop_out && a.some_certain == b.some_certain &&
           a.weights_not_finite == b.weights_not_finite;
}

// The grid weights_grid(n, w, leaf_on_grid) gives, and the call placed on
// the grid of the whole weights where their one pass placed it.
struct WeightsOnGrid {
    int grid;
    bool placed;
    Problem whole;
};

WeightsOnGrid weights_on_grid(int n, const double* p, const double* w, bool leaf_on_grid, int pieces) noexcept {
    WeightsOnGrid weights;
    weights.placed = place_whole_weights(n, p, w, pieces, weights.whole);
    if (!weights.placed) {
        weights.grid = weights_grid(n, w, leaf_on_grid);
    } else {
        weights.grid = leaf_on_grid ? include_in_grid(weights.whole.grid, w[0]) : weights.whole.grid;
        // With the leaf on the grid, weights_grid may stop where placing on
        // this grid fails anyway (it would need more than 54 bits).
        assert(leaf_on_grid || weights.grid == weights_grid(n, w, false));
    }
    return weights;
}

// place_on_grid, or what the one pass placed where it placed the call on
// this grid.
bool place_on(const WeightsOnGrid& weights, int n, const double* p, const double* w, int grid, int pieces,
              Problem& problem) noexcept {
    if (weights.placed && grid == weights.whole.grid) {
        assert(place_on_grid(n, p, w, grid, pieces, problem) && same_placing(problem, weights.whole));
        problem = weights.whole;
        return true;
    }
    return place_on_grid(n, p, w, grid, pieces, problem);
}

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
bool place_between_points(const WeightsOnGrid& weights, int n, double x, const double* p, const double* w, int grid,
                          int pieces, Problem& problem) noexcept {
    const Dyadic parts = dyadic(x);
    if (parts.significand == 0 || grid == 1024 || parts.exponent >= grid) return false;
    if (!place_on(weights, n, p, w, grid, pieces, problem)) return false;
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

}  // namespace

bool place_on_lattice(int n, double x, const double* p, const double* w, int pieces, Problem& problem) noexcept {
    if (!std::isfinite(w[0])) return false;
    const WeightsOnGrid weights = weights_on_grid(n, p, w, false, pieces);
    if (weights.grid == kNoLattice) return false;
    if (place_between_points(weights, n, x, p, w, include_in_grid(weights.grid, w[0]), pieces, problem)) return true;
    if (!place_on(weights, n, p, w, include_in_grid(weights.grid, x), pieces, problem)) return false;
    std::int64_t u;
    if (!root_coordinate(problem, x, u)) return false;
    set_roots(problem, u, u);
    return true;
}

bool place_weights(int n, const double* p, const double* w, bool leaf_on_grid, int pieces,
                   Problem& problem) noexcept {
    const WeightsOnGrid weights = weights_on_grid(n, p, w, leaf_on_grid, pieces);
    return weights.grid != kNoLattice && place_on(weights, n, p, w, weights.grid, pieces, problem);
}

bool root_coordinate(const Problem& problem, double x, std::int64_t& u) noexcept {
    if (!coordinate(x, problem.grid, u)) return false;
    return (u < 0 ? -u : u) <= kTwoTo53 - problem.magnitude;
}

}  // namespace tarnwick::TARNWICK_ENGINE::lattice
