#include "strict_arithmetic.h"

#include "lattice.h"

#include "lattice_coordinates.h"
#include "lattice_row.h"
#include "stack_allocation.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>

// The sweep. V_1 is the leaf; for k >= 2, with q = p[k-1] and v the lattice
// coordinate of w[k-1],
//
//   V_k(u) = (1 - q)*V_{k-1}(u) + q*V_{k-1}(u - v),
//
// the recursion's own node on its own operands, because u - v is the exact
// threshold of the present child. Only the points the root can reach are
// needed: at count k, N_k = [root - C_k - P_k, root - C_k - M_k], with
// P_k >= 0 and M_k <= 0 the sums of the positive and of the negative
// coordinates of the uncertain variables among k..n-1 and C_k those of the
// certainly present ones (below; without certain variables C_k = 0 and every
// variable is uncertain). N_k is never empty, and the points a count reads
// are needed a count lower: N_k and N_k - v for an uncertain variable, N_k
// alone for one certainly absent, N_k - v for one certainly present.
//
// The live window. The row keeps V_k on a segment between a constant below
// and pieces above (lattice_row.h), and a computed end whose bits equal its
// neighbour joins it: exact for any p, NaN and values outside [0, 1]
// included. It pays when every p lies in [0, 1]: below stays +0
// ((1 - q)*(+0) + q*(+0) = +0), every row is non-decreasing in u and at most
// 1 (rounding is monotone, and fl(fl(1 - q) + q) = 1 in round-to-nearest-
// even), the lower tail underflows to +0, and the upper tail, which rounding
// holds a few ulps below 1 over a widening range, becomes pieces. Otherwise
// the segment is the structural window, where leaves differ.
//
// Probabilities 0 and 1. Where every p is in [0, 1] (-0 included), every
// value of every row is in [0, 1] and none is -0: the leaves are +0, 1 and
// 1 - p0 in [+0, 1] (1 - 1 = +0 in round-to-nearest). At a node, 1 - q is +0
// or positive and a is +0 or positive, so (1 - q)*a is +0 or positive; q*b is
// a signed zero or positive; and a sum is -0 only when both its operands
// are. Then, for every a and b of a row:
//   q = 0 (or -0): (1 - q)*a + q*b = a + (+-0) = a, since a is not -0;
//   q = 1:         (1 - 1)*a + 1*b = (+0) + b = b, since b is +0 or positive.
// So V_k(u) = V_{k-1}(u) for q = 0: nothing to compute; and
// V_k(u) = V_{k-1}(u - v) for q = 1: the row relabelled, its origin, segment
// and pieces moved by v, the constant below unchanged (the chain step gives
// b = c). Only one operand of each reaches the root, whatever the other's
// value in [0, 1], so only its points are needed (C_k above). Neither needs
// the segment within N_k: the next computed count clamps it. With a p
// outside [0, 1] anywhere the values
// may be -0, negative, infinite or NaN, and the identities fail (a = -0
// gives -0 + (+0) = +0, b infinite gives 0 * inf = NaN): every count is
// computed.

namespace tarnwick::engine {

namespace {

using lattice::Problem;
using lattice::Range;
using lattice::Row;

// The whole sweep in `capacity` slots; false, with the points it would have
// needed, when the live window outgrows them.
bool sweep(const Problem& problem, double* slots, std::int64_t capacity, double& result,
           std::int64_t& points_needed, LatticeWork& work) noexcept {
    std::int64_t positive_above = problem.positive_above, negative_above = problem.negative_above;
    std::int64_t present_above = problem.present_above;
    const auto needed = [&] {
        const std::int64_t centre = problem.root - present_above;
        return Range{centre - positive_above, centre - negative_above};
    };
    Row row(slots, capacity, problem.pieces);
    bool fits = row.start(problem.p[0], problem.top_class, needed());
    for (int k = 2; fits && k <= problem.n; ++k) {
        const double q = problem.p[k - 1];
        const std::int64_t v = lattice::known_coordinate(problem.w[k - 1], problem.grid);
        switch (lattice::certainty(problem, q)) {
            case lattice::Certainty::absent: break;
            case lattice::Certainty::present:
                present_above -= v;
                row.relabel(v);
                break;
            case lattice::Certainty::uncertain:
                (v > 0 ? positive_above : negative_above) -= v;
                assert(positive_above >= 0 && negative_above <= 0);
                fits = row.step(q, v, needed());
                break;
        }
    }
    assert(!fits || (positive_above == 0 && negative_above == 0 && present_above == 0));
    work.points += row.points_computed();
    if (!fits) {
        points_needed = row.points_needed();
        return false;
    }
    result = row.value(problem.root);
    return true;
}

// The fixed row in this frame.
TARNWICK_NOINLINE bool sweep_in_fixed_row(const Problem& problem, double& result, std::int64_t& points_needed,
                                          LatticeWork& work) noexcept {
    double slots[kLatticeFixedPoints];
    return sweep(problem, slots, kLatticeFixedPoints, result, points_needed, work);
}

// A row of `capacity` points in this frame, released when it returns.
TARNWICK_NOINLINE bool sweep_in_grown_row(const Problem& problem, std::int64_t capacity, double& result,
                                          std::int64_t& points_needed, LatticeWork& work) noexcept {
    auto* const slots = static_cast<double*>(TARNWICK_STACK_ALLOCATE(static_cast<std::size_t>(capacity) * sizeof(double)));
    return sweep(problem, slots, capacity, result, points_needed, work);
}

}  // namespace

// A row that proves too small is given up and the sweep restarted in one of
// twice the width it was found to need, so the stack holds one row at a time,
// at most 16 bytes per point of the widest window; the sweeps given up cost
// at most as much again as the last (a window past the fixed row grows with
// the count, so a sweep in half the slots stops sooner than the next).
bool evaluate_on_lattice_with_pieces(int pieces, int n, double x, const double* p, const double* w,
                                     double& result, LatticeWork& work) noexcept {
    assert(n >= 2 && std::isfinite(x) && pieces >= 1 && pieces <= kLatticeMaxPieces);
    Problem problem;
    if (!lattice::place_on_lattice(n, x, p, w, pieces, problem)) return false;
    std::int64_t points_needed = 0;
    if (sweep_in_fixed_row(problem, result, points_needed, work)) return true;
    if (n <= kLatticeGrowsAbove) return false;
    while (points_needed <= kLatticeMaxPoints) {
        const std::int64_t capacity = std::min(kLatticeMaxPoints, 2 * points_needed);
        if (sweep_in_grown_row(problem, capacity, result, points_needed, work)) return true;
    }
    return false;
}

bool evaluate_on_lattice(int n, double x, const double* p, const double* w, double& result) noexcept {
    LatticeWork work;
    return evaluate_on_lattice_with_pieces(kLatticeMaxPieces, n, x, p, w, result, work);
}

}  // namespace tarnwick::engine
