#include "strict_arithmetic.h"
#include "tail.h"

#include "lattice.h"

#include "lattice_coordinates.h"
#include "lattice_narrow_window.h"
#include "lattice_roots.h"
#include "lattice_row.h"
#include "special_thresholds.h"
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
// threshold of the present child. Only the points the roots can reach are
// needed: for the roots r..r' (one root, r = r', or a range of them, each
// read from the last row), at count k N_k = [r - C_k - P_k, r' - C_k - M_k], with
// P_k >= 0 and M_k <= 0 the sums of the positive and of the negative
// coordinates of the uncertain variables among k..n-1 and C_k those of the
// certainly present ones (below; without certain variables C_k = 0 and every
// variable is uncertain). N_k is never empty, and the points a count reads
// are needed a count lower: N_k and N_k - v for an uncertain variable, N_k
// alone for one certainly absent, N_k - v for one certainly present. A
// weight that is +inf, -inf or NaN sends every finite threshold to one that
// is not, where the subtree has one value (special_thresholds.h): it counts
// in none of the sums, and its count combines every value of the row with
// that one, N_k needed alone.
//
// The live window. The row keeps V_k on a segment between a constant below
// and pieces above (lattice_row.h), and a computed end whose bits equal its
// neighbour joins it: exact for any p, NaN and values outside [0, 1]
// included. It pays when every p lies in [0, 1]: the ends stay +0 and 1
// ((1 - q)*(+0) + q*(+0) = +0, and fl(fl(1 - q) + q) = 1 in round-to-
// nearest-even), every row is monotone in u (rounding is monotone), the
// tail away from 1 underflows to +0, and the values near 1, which rounding
// holds a few ulps below 1 over a widening range, become pieces above the
// segment. The upper tail's values fall with the threshold, so its rows run
// mirrored (lattice_coordinates.h: u and every weight negated, the leaf's
// middle moved), and rise as the lower tail's do: +0 below, the band under
// 1 as pieces above, in either tail. Every u, v, root, N_k and sum in this
// file is a row point. Otherwise the segment is the structural window,
// where leaves differ.
//
// Probabilities 0 and 1. Where certain variables drop out exactly
// (certain_variables.h: every p in [0, 1], no leaf -0), V_k(u) = V_{k-1}(u)
// for q = 0: nothing to compute; and V_k(u) = V_{k-1}(u - v) for q = 1: the
// row relabelled, its origin, segment and pieces moved by v, the constant
// below unchanged (the chain step gives b = c). The other operand drops out
// whatever its value, so its points are not needed (C_k above), and neither
// case needs the segment within N_k: the next computed count clamps it.
// Otherwise every count is computed.

namespace tarnwick::TARNWICK_ENGINE {

namespace {

using lattice::PieceBuffers;
using lattice::Problem;
using lattice::Range;
using lattice::Row;

// The counts from 1 up, in whatever row `row` holds; a count whose row
// outgrows its slots is left to be done again, in the same row moved to
// more slots.
class Sweep {
public:
    Sweep(const Problem& problem, Row& row) noexcept
        : problem_(problem),
          row_(row),
          positive_above_(problem.positive_above),
          negative_above_(problem.negative_above),
          first_centre_(problem.root - problem.present_above),
          last_centre_(problem.last_root - problem.present_above),
          points_(problem.grid),
          specials_(problem.p[0], problem.w[0]) {}

    // True, with the root's value read while the row's slots live, when
    // every count is done; false when the row outgrew its slots.
    bool run() noexcept {
        if (next_count_ == 1) {
            if (!row_.start(problem_.p[0], problem_.top_class, needed(positive_above_, negative_above_))) return false;
            next_count_ = 2;
        }
        while (next_count_ <= problem_.n) {
            const double q = problem_.p[next_count_ - 1], w = problem_.w[next_count_ - 1];
            if (steps_under_one_piece()) continue;
            if (!count_up(q, w)) return false;
            if (problem_.weights_not_finite) specials_.step_up(q, w);
            ++next_count_;
        }
        assert(positive_above_ == 0 && negative_above_ == 0 && first_centre_ == problem_.root);
        result_ = row_.value(problem_.root);
        return true;
    }

    double result() const noexcept { return result_; }

private:
    Range needed(std::int64_t positive_above, std::int64_t negative_above) const noexcept {
        return Range{first_centre_ - positive_above, last_centre_ - negative_above};
    }

    // Counts from next_count_ up in the row's loop for one piece, where it
    // has one: whether it did any.
    bool steps_under_one_piece() noexcept {
        if (!row_.has_one_piece()) return false;
        const int first = next_count_ - 1;
        const Row::StepsDone done =
            row_.steps_under_one_piece(problem_, first, points_, needed(positive_above_, negative_above_));
        if (problem_.weights_not_finite) {
            for (int k = first; k < first + done.counts; ++k) specials_.step_up(problem_.p[k], problem_.w[k]);
        }
        positive_above_ -= done.positive;
        negative_above_ -= done.negative;
        next_count_ += done.counts;
        return done.counts > 0;
    }

    // The count next_count_; the sums above move on only once it is done.
    bool count_up(double q, double w) noexcept {
        if (!std::isfinite(w)) {
            const double present = specials_.value(SpecialThresholds::finite_minus(w));
            const Range next = needed(positive_above_, negative_above_);
            return row_.settled() ? row_.combine_with(q, present, next) : row_.settle(next);
        }
        const lattice::Certainty certainty = lattice::certainty(problem_, q);
        if (certainty == lattice::Certainty::absent) return true;
        const std::int64_t v = points_.of(w);
        if (certainty == lattice::Certainty::present) {
            first_centre_ += v;
            last_centre_ += v;
            row_.relabel(v);
            return true;
        }
        const std::int64_t positive = positive_above_ - std::max<std::int64_t>(v, 0);
        const std::int64_t negative = negative_above_ - std::min<std::int64_t>(v, 0);
        assert(positive >= 0 && negative <= 0);
        const Range next = needed(positive, negative);
        if (!(row_.settled() ? row_.step(q, v, next) : row_.settle(next))) return false;
        positive_above_ = positive;
        negative_above_ = negative;
        return true;
    }

    const Problem& problem_;
    Row& row_;
    std::int64_t positive_above_, negative_above_;
    // The roots less the certainly present weights above the count: the
    // centres of N_k's ends.
    std::int64_t first_centre_, last_centre_;
    lattice::RowPoints points_;
    SpecialThresholds specials_;  // stepped only where some weight is not finite
    int next_count_ = 1;
    double result_ = 0;
};

// Twice the points a row was found to need, within the largest row.
std::int64_t grown_capacity(std::int64_t points_needed) noexcept {
    return std::min(kLatticeMaxPoints, 2 * points_needed);
}

// The rest of `sweep` in `capacity` slots of this frame, released when it
// returns, the grown rows of the frames below holding `held` slots. A row
// it outgrows too moves on into a frame above, while all the grown rows
// together fit in kLatticeMaxPoints; false when they would not. Each row
// holds at least twice its predecessor's slots (it is twice what the
// predecessor could not hold), so the rows held sum to less than twice the
// last, which is twice a width the window reached: at most 4 slots a point
// of the widest window.
TARNWICK_NOINLINE bool continue_in_grown_row(Sweep& sweep, Row& row, std::int64_t capacity,
                                             std::int64_t held) noexcept {
    assert(held + capacity <= kLatticeMaxPoints);
    auto* const slots = static_cast<double*>(TARNWICK_STACK_ALLOCATE(static_cast<std::size_t>(capacity) * sizeof(double)));
    row.move_to(slots, capacity);
    if (!row.holds_all_pieces()) {
        auto* const pieces = static_cast<PieceBuffers<kLatticeMaxPieces>*>(
            TARNWICK_STACK_ALLOCATE(sizeof(PieceBuffers<kLatticeMaxPieces>)));
        row.move_pieces_to(pieces->storage());
    }
    if (sweep.run()) return true;
    const std::int64_t next = 2 * row.points_needed();
    assert(next > 2 * capacity);
    return held + capacity + next <= kLatticeMaxPoints && continue_in_grown_row(sweep, row, next, held + capacity);
}

// A sweep in a first row of Points slots and kLatticeFirstPieces pieces in
// this frame that, past kLatticeGrowsAbove variables, continues in grown
// rows (with all kLatticeMaxPieces pieces from the first); false, with the
// points it would have needed, when they would pass kLatticeMaxPoints.
template <std::int64_t Points>
TARNWICK_NOINLINE bool sweep_from_first_row(const Problem& problem, double& result, std::int64_t& points_needed,
                                            LatticeWork& work) noexcept {
    double slots[static_cast<std::size_t>(Points)];
    PieceBuffers<kLatticeFirstPieces> pieces;
    Row row(slots, Points, problem, pieces.storage());
    Sweep sweep(problem, row);
    bool done = sweep.run();
    if (!done && problem.n > kLatticeGrowsAbove && row.points_needed() <= kLatticeMaxPoints) {
        done = continue_in_grown_row(sweep, row, grown_capacity(row.points_needed()), 0);
    }
    work.points += row.points_computed();
    if (done) result = sweep.result();
    points_needed = row.points_needed();
    return done;
}

// A whole sweep in a row of `capacity` points in this frame, released when
// it returns.
TARNWICK_NOINLINE bool sweep_in_grown_row(const Problem& problem, std::int64_t capacity, double& result,
                                          std::int64_t& points_needed, LatticeWork& work) noexcept {
    auto* const slots = static_cast<double*>(TARNWICK_STACK_ALLOCATE(static_cast<std::size_t>(capacity) * sizeof(double)));
    PieceBuffers<kLatticeMaxPieces> pieces;
    Row row(slots, capacity, problem, pieces.storage());
    Sweep sweep(problem, row);
    const bool done = sweep.run();
    work.points += row.points_computed();
    if (done) result = sweep.result();
    points_needed = row.points_needed();
    return done;
}

}  // namespace

// A call whose needed points fit the narrow window is swept there
// (lattice_narrow_window.h); any other starts in a first row. A sweep with
// more than kLatticeGrowsAbove variables that outgrows its first row moves
// its row to one of twice the width it was found to need, in a frame of
// its own beside the first one (with storage for all the pieces, kept by
// the first move), and on to a row of twice its need again each time it
// outgrows one, while the grown rows together fit in kLatticeMaxPoints: at
// most 32 bytes per point of the widest window (continue_in_grown_row). A
// sweep whose rows would not fit is given up and restarted in one row of
// twice the width it then needed, the frames released: 16 bytes per point.
// The sweeps given up cost at most as much again as the last (a window past
// the first row grows with the count, so a sweep in half the slots stops
// sooner than the next).
bool evaluate_on_lattice_with_pieces(int pieces, int n, double x, const double* p, const double* w,
                                     double& result, LatticeWork& work) noexcept {
    assert(n >= 2 && std::isfinite(x) && pieces >= 1 && pieces <= kLatticeMaxPieces);
    Problem problem;
    if (!lattice::place_on_lattice(n, x, p, w, pieces, problem)) return false;
    if (lattice::sweep_narrow_window(problem, result, work.points)) return true;
    std::int64_t points_needed = 0;
    const bool done_in_first_row =
        n > kLatticeGrowsAbove
            ? sweep_from_first_row<kLatticeFirstPoints>(problem, result, points_needed, work)
            : sweep_from_first_row<kLatticeFixedPoints>(problem, result, points_needed, work);
    if (done_in_first_row) return true;
    if (n <= kLatticeGrowsAbove) return false;
    while (points_needed <= kLatticeMaxPoints) {
        if (sweep_in_grown_row(problem, grown_capacity(points_needed), result, points_needed, work)) return true;
    }
    return false;
}

std::int64_t lattice::points_for_roots(const Problem& problem) noexcept {
    assert(problem.root <= problem.last_root);
    const std::int64_t spread = problem.positive_above - problem.negative_above;
    return std::max<std::int64_t>(1, std::min(problem.last_root - problem.root + 1 + spread, problem.top_class + spread));
}

void lattice::sweep_roots(const Problem& problem, Row& row) noexcept {
    Sweep sweep(problem, row);
    const bool done = sweep.run();
    assert(done);
    static_cast<void>(done);
}

bool evaluate_on_lattice(int n, double x, const double* p, const double* w, double& result) noexcept {
    LatticeWork work;
    return evaluate_on_lattice_with_pieces(kLatticeMaxPieces, n, x, p, w, result, work);
}

}  // namespace tarnwick::TARNWICK_ENGINE
