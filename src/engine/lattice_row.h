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

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>

namespace tarnwick::TARNWICK_ENGINE::lattice {

struct Range {
    std::int64_t lo, hi;  // empty when lo > hi
    std::int64_t size() const noexcept { return lo > hi ? 0 : hi - lo + 1; }
};

// [a, b] cut to the needed points. When nothing is left, an empty segment
// (hi = lo - 1) placed so that every needed point keeps its side; this needs
// a <= b + 1, which every segment built from a non-empty or such an empty
// one satisfies (a step widens [lo, hi] by |v| >= 0).
inline Range clamp_to_needed(std::int64_t a, std::int64_t b, const Range& needed) noexcept {
    assert(a <= b + 1 && needed.lo <= needed.hi);
    Range segment{std::max(a, needed.lo), std::min(b, needed.hi)};
    if (segment.lo > segment.hi) {
        segment.lo = needed.lo > b ? b + 1 : a;
        segment.hi = segment.lo - 1;
    }
    return segment;
}

// Values from kBandFloor up may become pieces above the segment: the three
// doubles 1 - 2^-52, 1 - 2^-53 and 1. Where every p is in [0, 1] the rows
// are non-decreasing in the row point (the upper tail's run mirrored,
// kRowDirection) and at most 1, and above the last exact 1.0 of a lower
// count rounding holds them at 1 - j*2^-53 for small j over a range of
// points that grows with the count. A piece's value drifts
// down by an ulp now and then as it is chained, below the band too; such a
// piece goes back into the segment once it is short (kShortPiece), and past
// their capacity the lowest pieces do. Any value may be a piece and any may
// stay in the segment, so the floor changes what is computed where, never a
// bit.
constexpr double kBandFloor = 1 - 0x1p-52;

// A piece below the band that covers fewer points than this goes back into
// the segment: its points then cost less than carrying it would. For the
// same reason the band's values stay in the segment, until the first piece
// is made of them, while they span fewer points; pieces made of them stay
// pieces whatever their length, or settle would take them back at once.
// Which values are pieces changes no bit.
constexpr std::int64_t kShortPiece = 256;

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

    // Steps for the counts `counts` offers while the row has one piece
    // (Counts::next_plain_count(q, v, needed) for the next count, false
    // when it is not one with v >= 0, and plain_count_done(v) once it is
    // done): step() and its settle() as they are for one piece, with the
    // row's ends in locals. It stops before a count whose segment leaves the
    // slots, and after one whose band needs its first piece, which settle()
    // then makes.
    template <class Counts>
    void steps_under_one_piece(Counts& counts) noexcept;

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

    // chain_step(c, q) for the constant below or a piece. Where the row's
    // values are in the unit interval (so is q), +0 and 1 are fixed points:
    // (1 - q)*(+0) + q*(+0) = +0, and (1 - q)*1 + q*1 = fl(fl(1 - q) + q) = 1,
    // 1 - q being exact for q >= 1/2 and within 2^-54 of it below, which
    // rounds back to 1 (a tie at 2^-54 to even).
    double chained(double c, double q) const noexcept {
        assert(values_ == RowValues::any || (q >= 0 && q <= 1));
        if (values_ == RowValues::unit_interval && (same_bits(c, 0.0) || same_bits(c, 1.0))) return c;
        return chain_step(c, q);
    }

    bool fail(std::int64_t points) noexcept {
        needed_ = points;
        return false;
    }

    bool hold(const Range& keep, const Range& span) noexcept;
    bool make_room(const Range& old, const Range& next, std::int64_t v) noexcept;
    template <class Above>
    void descend(const Range& old, const Range& next, double q, std::int64_t v, const Above& above,
                 double below) noexcept;
    void ascend(const Range& old, const Range& next, double q, std::int64_t v) noexcept;
    bool lowest_piece_is_short_and_below_the_band() const noexcept;
    bool band_spans(const Range& segment, std::int64_t points) const noexcept;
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

// V_k on `next` from V_{k-1} on `old`, above(u) above it and `below` under
// it, for v >= 0, which reads u and u - v <= u: in place from the top down,
// every read comes before the write of its slot. next.lo >= old.lo and
// next.hi <= old.hi + v, so u is on the old segment or above it, where
// V_{k-1} is first written out from the pieces (only on next: a weight
// wider than the segment leaves a gap between the two), and u - v <= old.hi
// is on the old segment or below it, where it is the constant: from
// inner_lo up both operands are in the slots.
template <class Counts>
void Row::steps_under_one_piece(Counts& counts) noexcept {
    if (!settled_ || above_.count() != 1) return;
    Range segment = segment_;
    double below = below_, top = above_.lowest_value();
    std::int64_t computed = 0;
    double q;
    std::int64_t v;
    Range needed;
    bool band = false;
    while (!band && counts.next_plain_count(q, v, needed)) {
        assert(v >= 0);
        const Range next = clamp_to_needed(segment.lo, segment.hi + v, needed);
        if (next.size() == 0 || !in_slots(next)) break;
        descend(segment, next, q, v, [top](std::int64_t) { return top; }, below);
        computed += next.size();
        segment = next;
        below = chained(below, q);
        top = chained(top, q);
        while (segment.lo <= segment.hi && same_bits(at(segment.lo), below)) ++segment.lo;
        while (segment.lo <= segment.hi && same_bits(at(segment.hi), top)) --segment.hi;
        band = segment.lo <= segment.hi && at(segment.hi) >= kBandFloor && !above_.full() &&
               band_spans(segment, kShortPiece);
        counts.plain_count_done(v);
    }
    segment_ = segment;
    below_ = below;
    above_.reset(segment.hi + 1, top);
    points_computed_ += computed;
    if (band) {
        const bool settled = settle(needed);
        assert(settled);
        static_cast<void>(settled);
    }
}

template <class Above>
void Row::descend(const Range& old, const Range& next, double q, std::int64_t v, const Above& above,
                 double below) noexcept {
    for (std::int64_t u = std::max(old.hi + 1, next.lo); u <= next.hi; ++u) at(u) = above(u);
    const std::int64_t inner_lo = std::max(next.lo, old.lo + v);
    if (next.hi >= inner_lo) {
        kernels_.combine_downward(values_, q, &at(next.hi), static_cast<std::ptrdiff_t>(next.hi - inner_lo + 1),
                                  static_cast<std::ptrdiff_t>(v));
    }
    for (std::int64_t u = std::min(inner_lo - 1, next.hi); u >= next.lo; --u) at(u) = combine(q, at(u), below);
}

}  // namespace tarnwick::TARNWICK_ENGINE::lattice
