#include "strict_arithmetic.h"
#include "tail.h"

#include "lattice_row.h"

#include "certain_variables.h"
#include "row_in_place.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

// A count up, with q = p[k-1] and v the coordinate of w[k-1]:
//
//   V_k(u) = (1 - q)*V_{k-1}(u) + q*V_{k-1}(u - v).
//
// Every needed u < lo + min(0, v) has both operands below the segment, so
// the constant takes one chain step (chain_step(c, q) = combine(q, c, c));
// from hi + max(0, v) + 1 up both operands lie in the pieces, whose new
// values change only at their starts s and s + v (PiecesAbove::step); in
// between, the segment grown by |v| on one side, point by point.

namespace tarnwick::TARNWICK_ENGINE::lattice {

namespace {

// [a, b] cut to the needed points. When nothing is left, an empty segment
// (hi = lo - 1) placed so that every needed point keeps its side; this needs
// a <= b + 1, which every segment built from a non-empty or such an empty
// one satisfies (a step widens [lo, hi] by |v| >= 0).
Range clamp_to_needed(std::int64_t a, std::int64_t b, const Range& needed) noexcept {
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

// How far beyond a count's reads the one-piece loop fills its guards
// (steps_of_one_sign).
constexpr std::int64_t kGuardAhead = 16;

}  // namespace

bool Row::start(double p0, std::int64_t top_class, const Range& needed) noexcept {
    const Range segment = kRowDirection > 0 ? clamp_to_needed(0, top_class - 1, needed)
                                            : clamp_to_needed(1 - top_class, 0, needed);
    if (segment.size() > capacity_) return fail(segment.size());
    segment_ = segment;
    origin_ = segment_.lo - (capacity_ - segment_.size()) / 2;
    const double middle = leaf_middle(p0);
    for (std::int64_t u = segment_.lo; u <= segment_.hi; ++u) at(u) = middle;
    below_ = kRowDirection > 0 ? kLeafBelow : kLeafTop;
    above_.reset(segment_.hi + 1, kRowDirection > 0 ? kLeafTop : kLeafBelow);
    return settle(needed);
}

bool Row::step(double q, std::int64_t v, const Range& needed) noexcept {
    const Range old = segment_;
    const Range next = clamp_to_needed(old.lo + std::min<std::int64_t>(0, v),
                                       old.hi + std::max<std::int64_t>(0, v), needed);
    assert(next.size() == 0 || (next.lo >= needed.lo && next.hi <= needed.hi));
    if (next.size() > 0) {
        if (!make_room(old, next, v)) return false;
        assert(in_slots(next));
        points_computed_ += next.size();
        const auto above = [this](std::int64_t u) { return above_.at(u); };
        if (v >= 0) {
            descend(old, next, q, v, above, below_);
        } else {
            ascend(old, next, q, v, above, below_);
        }
    }
    above_.step(q, v, old.hi + std::max<std::int64_t>(0, v) + 1);
    segment_ = next;
    below_ = chained(below_, q);
    return settle(needed);
}

// What step() and settle() do with one piece and the next segment in the
// slots: PiecesAbove::step moves the piece's start to old.hi + max(0, v) + 1
// and chains its value; settle() drops nothing (one piece reaches every
// point), extends the piece down to the segment, finds the pieces' rules
// holding of one piece, joins the bottom values equal to the constant
// below, then the top values equal to the piece, and stops at the first
// other top value unless it starts the band's first piece. The loop does
// these in the same order, and hands that first piece to settle().
Row::StepsDone Row::steps_under_one_piece(const Problem& problem, int first, RowPoints& points,
                                          Range needed) noexcept {
    assert(has_one_piece() && first < problem.n);
    std::int64_t v;
    if (!points.of_finite(problem.w[first], v)) return {0, 0, 0};
    return v >= 0 ? steps_of_one_sign<+1>(problem, first, points, needed)
                  : steps_of_one_sign<-1>(problem, first, points, needed);
}

// The loop for weights of one sign (row points v >= 0, or v < 0), which
// stops at the first of the other. What does not change from count to
// count is read once: whether a variable may be certain (some_certain),
// whether the ends' constants move under the chain step (chained() keeps
// +0 and 1 in the unit interval, so ends that start there stay), and
// whether the band may start a piece (the pieces' storage is not full).
//
// Guards. A count reads V_{k-1} at u and u - v for u on the next segment,
// so over reads = [next.lo - max(0, v), next.hi - min(0, v)], and off the
// old segment V_{k-1} is the constant below or the piece. Where the slots
// of `reads` under the segment hold below's bits and those over it the
// piece's, the kernel runs over the whole next segment and reads every
// operand from the slots, as the recursion has it. So the slots from
// guard_lo up to the segment hold below's bits and those from the segment
// up to guard_hi the piece's, filled kGuardAhead points beyond what a
// count reads (where the ends do not move), so that most counts fill none
// and the kernel's loads find the guards' stores long done. After a count
// the kernel has written the next segment only: the slots beyond it keep
// their bits; those between it and an old end it moved inward from hold
// values of V_{k-1}, so that guard ends at the next segment; where the ends
// move under the chain step, both do. The values trimmed from the ends
// then have the new constants' bits, so the guards grow over them. Where a
// count's reads leave the slots, hold() moves the values they need to the
// middle of the slots, and the guards start again at the segment. A count
// whose weight spans more points than it computes, by kGuardAhead, goes
// to step() instead, so that filling guards never costs more than the
// points computed.
template <int Sign>
Row::StepsDone Row::steps_of_one_sign(const Problem& problem, int first, RowPoints& points, Range needed) noexcept {
    const int n = problem.n;
    const double* const p = problem.p;
    const double* const w = problem.w;
    const bool certain_may_occur = problem.some_certain;
    double below = below_, top = above_.lowest_value();
    const bool ends_move = !(fixed_by_chain(below) && fixed_by_chain(top));
    const bool band_may_start = !above_.full();
    const std::int64_t needed_end = Sign > 0 ? needed.lo : needed.hi;
    RowPoints decoder = points;
    Range segment = segment_;
    std::int64_t guard_lo = segment.lo, guard_hi = segment.hi;
    // The first count fills only what it reads: where certain variables or
    // weights of the other sign end the loop every few counts, a fill ahead
    // at each entry would cost more than it saves.
    std::int64_t ahead = 0;
    const std::int64_t steady_ahead = ends_move ? 0 : kGuardAhead;
    std::int64_t computed = 0;
    bool band = false;
    int k = first;
    for (; k < n; ++k) {
        const double q = p[k];
        std::int64_t v;
        if (!decoder.of_finite(w[k], v) || (Sign > 0 ? v < 0 : v >= 0) || (certain_may_occur && zero_or_one(q))) {
            break;
        }
        // The step's segment cut to the needed points; the loop stops where
        // that leaves none, as clamp_to_needed's empty segment would.
        const Range next = Sign > 0 ? Range{std::max(segment.lo, needed.lo + v), std::min(segment.hi + v, needed.hi)}
                                    : Range{std::max(segment.lo + v, needed.lo), std::min(segment.hi, needed.hi + v)};
        if (next.lo > next.hi || (Sign > 0 ? v : -v) > next.size() + kGuardAhead) break;
        const Range reads = Sign > 0 ? Range{next.lo - v, next.hi} : Range{next.lo, next.hi - v};
        if (!in_slots(reads)) {
            if (reads.size() > capacity_) break;
            const bool held = hold(Range{std::max(segment.lo, reads.lo), std::min(segment.hi, reads.hi)}, reads);
            assert(held);
            static_cast<void>(held);
            guard_lo = segment.lo;
            guard_hi = segment.hi;
        }
        if (reads.lo < guard_lo) {
            const std::int64_t from = std::max(origin_, reads.lo - ahead);
            for (std::int64_t u = from; u < guard_lo; ++u) at(u) = below;
            guard_lo = from;
        }
        if (reads.hi > guard_hi) {
            const std::int64_t to = std::min(origin_ + capacity_ - 1, reads.hi + ahead);
            for (std::int64_t u = guard_hi + 1; u <= to; ++u) at(u) = top;
            guard_hi = to;
        }
        assert(guard_lo <= reads.lo && reads.hi <= guard_hi && in_slots(reads));
        assert(slots_hold({guard_lo, segment.lo - 1}, below) && slots_hold({segment.hi + 1, guard_hi}, top));
        const auto count = static_cast<std::ptrdiff_t>(next.size());
        if constexpr (Sign > 0) {
            kernels_.combine_downward(values_, q, &at(next.hi), count, static_cast<std::ptrdiff_t>(v));
            needed.lo += v;
        } else {
            kernels_.combine_upward(values_, q, &at(next.lo), count, static_cast<std::ptrdiff_t>(-v));
            needed.hi += v;
        }
        computed += count;
        ahead = steady_ahead;
        if (next.lo > segment.lo || ends_move) guard_lo = next.lo;
        if (next.hi < segment.hi || ends_move) guard_hi = next.hi;
        segment = next;
        if (ends_move) {
            below = chained(below, q);
            top = chained(top, q);
        }
        while (segment.lo <= segment.hi && same_bits(at(segment.lo), below)) ++segment.lo;
        while (segment.lo <= segment.hi && same_bits(at(segment.hi), top)) --segment.hi;
        if (band_may_start && band_spans(segment, kShortPiece) && at(segment.hi) >= kBandFloor) {
            band = true;
            ++k;
            break;
        }
    }
    points = decoder;
    segment_ = segment;
    below_ = below;
    above_.reset(segment.hi + 1, top);
    points_computed_ += computed;
    if (band) {
        const bool settled = settle(needed);
        assert(settled);
        static_cast<void>(settled);
    }
    StepsDone moved{k - first, 0, 0};
    (Sign > 0 ? moved.positive : moved.negative) = (Sign > 0 ? needed.lo : needed.hi) - needed_end;
    return moved;
}

void Row::move_to(double* slots, std::int64_t capacity) noexcept {
    assert(capacity >= segment_.size());
    const std::int64_t origin = segment_.lo - (capacity - segment_.size()) / 2;
    if (segment_.size() > 0) {
        std::memcpy(slots + (segment_.lo - origin), slots_ + (segment_.lo - origin_),
                    static_cast<std::size_t>(segment_.size()) * sizeof(double));
    }
    slots_ = slots;
    capacity_ = capacity;
    origin_ = origin;
}

// Keeps the values stored on `keep` and makes room for all of `span` at one
// origin; when `span` would leave the slots, the kept values move to the
// middle of the slots (once every (capacity - width) / 2 points of drift).
bool Row::hold(const Range& keep, const Range& span) noexcept {
    assert(in_slots(keep) && (keep.size() == 0 || (keep.lo >= span.lo && keep.hi <= span.hi)));
    if (span.lo - origin_ >= 0 && span.hi - origin_ < capacity_) return true;
    if (span.size() > capacity_) return fail(span.size());
    const std::int64_t origin = span.lo - (capacity_ - span.size()) / 2;
    if (keep.size() > 0) {
        std::memmove(slots_ + (keep.lo - origin), slots_ + (keep.lo - origin_),
                     static_cast<std::size_t>(keep.size()) * sizeof(double));
    }
    origin_ = origin;
    return true;
}

// The old values a step reads and the new ones it writes share one origin.
// The values read lie on the old segment, which is in the slots, so when
// the new segment is too, so is all that the step touches.
inline bool Row::make_room(const Range& old, const Range& next, std::int64_t v) noexcept {
    if (in_slots(next)) return true;
    const Range read{std::max(old.lo, next.lo - std::max<std::int64_t>(0, v)),
                     std::min(old.hi, next.hi - std::min<std::int64_t>(0, v))};
    return hold(read, read.size() == 0 ? next : Range{std::min(read.lo, next.lo), std::max(read.hi, next.hi)});
}

// V_k on `next` from V_{k-1} on `old`, above(u) above it and `below` under
// it, for v >= 0, which reads u and u - v <= u: in place from the top down,
// every read comes before the write of its slot. next.lo >= old.lo and
// next.hi <= old.hi + v, so u is on the old segment or above it, where
// V_{k-1} is first written out from the pieces (only on next: a weight
// wider than the segment leaves a gap between the two), and u - v <= old.hi
// is on the old segment or below it, where it is the constant: from
// inner_lo up both operands are in the slots.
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

// The same for v < 0, which reads u and u - v > u: in place from the bottom
// up. next.hi <= old.hi and next.lo >= old.lo + v, so u is on the old
// segment or below it, where the constant is first written out (only on
// next), and u - v >= old.lo is on the old segment or above it, in the
// pieces: up to inner_hi both operands are in the slots.
template <class Above>
void Row::ascend(const Range& old, const Range& next, double q, std::int64_t v, const Above& above,
                 double below) noexcept {
    for (std::int64_t u = next.lo; u < old.lo && u <= next.hi; ++u) at(u) = below;
    const std::int64_t inner_hi = std::min(next.hi, old.hi + v);
    if (inner_hi >= next.lo) {
        kernels_.combine_upward(values_, q, &at(next.lo), static_cast<std::ptrdiff_t>(inner_hi - next.lo + 1),
                                static_cast<std::ptrdiff_t>(-v));
    }
    for (std::int64_t u = std::max(inner_hi + 1, next.lo); u <= next.hi; ++u) at(u) = combine(q, at(u), above(u - v));
}

// Whether the segment's top `points` values lie in the band, read from the
// lowest of them: exact where the row is non-decreasing (every p in
// [0, 1]), a guess elsewhere, which changes only what is a piece.
bool Row::band_spans(const Range& segment, std::int64_t points) const noexcept {
    return segment.hi - segment.lo + 1 >= points && slots_[segment.hi - points + 1 - origin_] >= kBandFloor;
}

bool Row::lowest_piece_is_short_and_below_the_band() const noexcept {
    return above_.count() > 1 && !(above_.lowest_value() >= kBandFloor) &&
           above_.lowest_end() - above_.lowest_start() < kShortPiece;
}

bool Row::combine_with(double q, double present, const Range& needed) noexcept {
    for (std::int64_t u = segment_.lo; u <= segment_.hi; ++u) at(u) = combine(q, at(u), present);
    below_ = combine(q, below_, present);
    above_.combine_with(q, present);
    return settle(needed);
}

// Back to the representation's rules after a step: pieces only up to the
// needed points, at most their capacity and none short below the band (the
// lowest written out into the segment), the lowest starting just above the
// segment. Then the segment's bottom values that equal the value below join
// it, and its top values join the pieces while they equal the lowest piece
// or lie in the band from kBandFloor up (the first band piece only once the
// band spans kShortPiece points).
bool Row::settle(const Range& needed) noexcept {
    settled_ = false;
    above_.drop_above(needed.hi);
    above_.extend_down_to(segment_.hi + 1);
    while (above_.count() > above_.capacity() || lowest_piece_is_short_and_below_the_band()) {
        const Range grown{segment_.lo, above_.lowest_end() - 1};
        if (!hold(segment_, grown)) return false;
        for (std::int64_t u = segment_.hi + 1; u <= grown.hi; ++u) at(u) = above_.lowest_value();
        segment_ = grown;
        above_.pop_lowest();
    }
    while (segment_.lo <= segment_.hi && same_bits(at(segment_.lo), below_)) ++segment_.lo;
    while (segment_.lo <= segment_.hi) {
        const double top = at(segment_.hi);
        if (same_bits(top, above_.lowest_value())) {
            above_.extend_down_to(segment_.hi);
        } else if (top >= kBandFloor && !above_.full() && (above_.count() > 1 || band_spans(segment_, kShortPiece))) {
            above_.push_lowest(segment_.hi, top);
        } else {
            break;
        }
        --segment_.hi;
    }
    assert(in_slots(segment_) && above_.lowest_start() == segment_.hi + 1 && above_.ascending());
    assert(above_.count() <= above_.capacity());
    settled_ = true;
    return true;
}

}  // namespace tarnwick::TARNWICK_ENGINE::lattice
