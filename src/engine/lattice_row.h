// One count of the sweep: V_k on an explicit segment of slots, a constant
// below it and the pieces above it.
#pragma once

#include "arithmetic.h"
#include "bit_operations.h"
#include "lattice_coordinates.h"
#include "lattice_pieces.h"
#include "kernels.h"
#include "row_in_place.h"
#include "tail.h"
#include "uniform_subtrees.h"

#include <cassert>
#include <cstdint>

namespace tarnwick::TARNWICK_ENGINE::lattice {

struct Range {
    std::int64_t lo, hi;  // empty when lo > hi
    std::int64_t size() const noexcept { return lo > hi ? 0 : hi - lo + 1; }
};

// V_k at slots[u - origin] for u on the segment, `below` for every needed u
// under it, the pieces from just above it up. Ends whose bits equal their
// neighbour join it (settle): a statement about bits that were computed,
// exact for any input.
class Row {
public:
    // Slots and piece storage for the sweep of `problem`, keeping its
    // number of pieces where the storage holds them.
    Row(double* slots, std::int64_t capacity, const Problem& problem, PieceStorage pieces) noexcept
        : slots_(slots),
          capacity_(capacity),
          // Certain variables drop out only where every p is in [0, 1].
          values_(problem.certain_variables_drop_out ? RowValues::unit_interval : RowValues::any),
          kernels_(kernels()),
          above_(problem.pieces, pieces) {}

    // Count 1 on the needed points: the leaf (arithmetic.h), its middle on
    // the row points of the thresholds [0, top_class) (kRowDirection).
    bool start(double p0, std::int64_t top_class, const Range& needed) noexcept;

    // V_{k-1} -> V_k for probability q and weight coordinate v; false, with
    // points_needed() set, when the segment outgrows the slots: before
    // anything changed, or with the row left to settle (settled() false).
    bool step(double q, std::int64_t v, const Range& needed) noexcept;

    // V_k(u) = combine(q, V_{k-1}(u), present) at every needed u: a weight
    // that is not finite, whose present child has one value at every finite
    // threshold. Returns as step does.
    bool combine_with(double q, double present, const Range& needed) noexcept;

    // Whether the row is settled with one piece above its segment.
    bool has_one_piece() const noexcept { return settled_ && above_.count() == 1; }

    // Steps for variables first, first + 1, ... while the row has one piece
    // and each variable is uncertain with a finite weight whose row point
    // has the sign of the first's (v >= 0, or v < 0): step() and its
    // settle() as they are for one piece, with the row's ends in locals.
    // `needed` is what count first + 1 would need with a weight of row point
    // 0; each count's v moves the needed points' bottom up by v > 0, or
    // their top down by -v for v < 0, for that count and those above it. It
    // stops before a count whose segment would leave the slots, and after
    // one whose band needs its first piece, which settle() then makes.
    // Returns the counts done and the sums of their positive and of their
    // negative v.
    struct StepsDone {
        int counts;
        std::int64_t positive, negative;
    };
    StepsDone steps_under_one_piece(const Problem& problem, int first, RowPoints& points, Range needed) noexcept;

    // Back to the representation's rules after a step (see lattice_row.cpp).
    bool settle(const Range& needed) noexcept;
    bool settled() const noexcept { return settled_; }

    // The segment's values copied into `capacity` new slots, which the row
    // uses from then on.
    void move_to(double* slots, std::int64_t capacity) noexcept;

    // Whether the pieces' storage holds all the pieces the problem keeps;
    // if not, the pieces moved to `pieces`, which does.
    bool holds_all_pieces() const noexcept { return above_.holds_all_wanted(); }
    void move_pieces_to(PieceStorage pieces) noexcept { above_.move_to(pieces); }

    // V_k(u) = V_{k-1}(u - v) everywhere but below the segment, where the
    // constant stays: the same slots under an origin moved by v.
    void relabel(std::int64_t v) noexcept {
        origin_ += v;
        segment_ = {segment_.lo + v, segment_.hi + v};
        above_.relabel(v);
    }

    double value(std::int64_t u) const noexcept {
        if (u < segment_.lo) return below_;
        if (u > segment_.hi) return above_.at(u);
        assert(u - origin_ >= 0 && u - origin_ < capacity_);
        return slots_[u - origin_];
    }

    // After a failure: the slots a row would have needed.
    std::int64_t points_needed() const noexcept { return needed_; }

    std::int64_t points_computed() const noexcept { return points_computed_; }

private:
    double& at(std::int64_t u) noexcept {
        assert(u - origin_ >= 0 && u - origin_ < capacity_);
        return slots_[u - origin_];
    }

    // Where the row's values are in the unit interval (so is q), +0 and 1
    // are fixed points of chain_step(c, q): (1 - q)*(+0) + q*(+0) = +0, and
    // (1 - q)*1 + q*1 = fl(fl(1 - q) + q) = 1, 1 - q being exact for
    // q >= 1/2 and within 2^-54 of it below, which rounds back to 1 (a tie
    // at 2^-54 to even).
    bool fixed_by_chain(double c) const noexcept {
        return values_ == RowValues::unit_interval && (same_bits(c, 0.0) || same_bits(c, 1.0));
    }

    // chain_step(c, q) for the constant below or a piece.
    double chained(double c, double q) const noexcept {
        assert(values_ == RowValues::any || (q >= 0 && q <= 1));
        if (fixed_by_chain(c)) return c;
        return chain_step(c, q);
    }

    bool fail(std::int64_t points) noexcept {
        needed_ = points;
        return false;
    }

    template <int Sign>
    StepsDone steps_of_one_sign(const Problem& problem, int first, RowPoints& points, Range needed) noexcept;
    bool hold(const Range& keep, const Range& span) noexcept;
    bool make_room(const Range& old, const Range& next, std::int64_t v) noexcept;
    template <class Above>
    void descend(const Range& old, const Range& next, double q, std::int64_t v, const Above& above,
                 double below) noexcept;
    template <class Above>
    void ascend(const Range& old, const Range& next, double q, std::int64_t v, const Above& above,
                double below) noexcept;
    bool lowest_piece_is_short_and_below_the_band() const noexcept;
    bool band_spans(const Range& segment, std::int64_t points) const noexcept;
    // Whether every slot of `range` holds the bits of `value`.
    bool slots_hold(const Range& range, double value) const noexcept {
        return range.size() == 0 || all_same_bits(slots_ + (range.lo - origin_), range.size(), value);
    }
    bool in_slots(const Range& range) const noexcept {
        return range.size() == 0 || (range.lo - origin_ >= 0 && range.hi - origin_ < capacity_);
    }

    double* slots_;
    std::int64_t capacity_;
    RowValues values_;
    const KernelTable& kernels_;
    std::int64_t origin_ = 0;
    std::int64_t needed_ = 0;
    std::int64_t points_computed_ = 0;
    Range segment_{0, -1};
    double below_ = 0;
    bool settled_ = true;
    PiecesAbove above_;
};

}  // namespace tarnwick::TARNWICK_ENGINE::lattice
