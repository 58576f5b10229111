#include "strict_arithmetic.h"

#include "lattice.h"

#include "arithmetic.h"
#include "bit_operations.h"
#include "row_in_place.h"
#include "stack_allocation.h"
#include "uniform_subtrees.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The sweep. V_1 is the leaf; for k >= 2, with q = p[k-1] and v the lattice
// coordinate of w[k-1],
//
//   V_k(u) = (1 - q)*V_{k-1}(u) + q*V_{k-1}(u - v),
//
// the recursion's own node on its own operands, because u - v is the exact
// threshold of the present child. Only the points the root can reach are
// needed: at count k, N_k = [root - P_k, root - M_k], with P_k and M_k the
// sums of the positive and of the negative coordinates of w[k..n-1].
//
// The row holds V_k on a segment [lo, hi], a constant `below` for every
// needed u below lo, and above hi a step function of a few constant pieces
// (at count 1: 0, the leaf's middle class on the segment, one piece of 1).
// A count up, every needed u < lo + min(0, v) has both operands below,
// so the constant takes one chain step (chain_step(c, q) = combine(q, c, c));
// from hi + max(0, v) + 1 up both operands lie in the pieces, whose new
// values change only at their starts s and s + v (PiecesAbove::step); in
// between, the segment grown by |v| on one side, point by point.
//
// The live window. A computed end of the segment whose bits equal its
// neighbour (the constant below, the lowest piece above) joins it, and a
// top value may become a piece of its own: the invariant stays exactly
// true for any p (NaN and values outside [0, 1] included), because it is a
// statement about bits that were computed. It pays when every p lies in
// [0, 1]: below stays +0 ((1 - q)*(+0) + q*(+0) = +0), every row is
// non-decreasing in u and at most 1 (rounding is monotone, and
// fl(fl(1 - q) + q) = 1 in round-to-nearest-even), the lower tail
// underflows to +0, and the upper tail, which rounding holds a few ulps
// below 1 over a widening range, becomes pieces (Row::settle): for the
// Poisson binomial some 46 standard deviations of S are left to compute.
// Otherwise the segment is the structural window, where leaves differ.

namespace tarnwick::engine {

namespace {

constexpr std::int64_t kTwoTo53 = std::int64_t{1} << 53;
constexpr std::int64_t kBeyondReach = std::int64_t{1} << 55;  // above any |u| on the lattice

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

// d / 2^grid for a d that place_on_lattice found on the lattice: its
// significand shifted by its exponent's distance from the grid, to the right
// only across zero bits (d is a multiple of 2^grid).
std::int64_t known_coordinate(double d, int grid) noexcept {
    const std::uint64_t bits = bits_of(d);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    std::uint64_t significand = bits & 0x000f'ffff'ffff'ffffu;
    if (biased != 0) significand |= std::uint64_t{1} << 52;
    if (significand == 0) return 0;
    const int shift = (biased != 0 ? biased - 1075 : -1074) - grid;
    const auto magnitude = static_cast<std::int64_t>(shift >= 0 ? significand << shift : significand >> -shift);
    return (bits >> 63) != 0 ? -magnitude : magnitude;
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

struct Range {
    std::int64_t lo, hi;  // empty when lo > hi
    std::int64_t size() const noexcept { return lo > hi ? 0 : hi - lo + 1; }
};

// The call placed on the lattice.
struct Problem {
    int n;
    const double* p;
    const double* w;
    int grid;
    std::int64_t root;
    std::int64_t top_class;  // a leaf at u >= top_class is 1
    std::int64_t positive_above, negative_above;  // over w[1..n-1]
    int pieces;  // kept above a row's segment at most
};

// Whether x and w[1..n-1] lie on one lattice within 2^53 points; 2^970 keeps
// every lattice point of magnitude <= 2^53 below overflow.
bool place_on_lattice(int n, double x, const double* p, const double* w, int pieces, Problem& problem) noexcept {
    problem = {n, p, w, common_grid(n, x, w), 0, 0, 0, 0, pieces};
    if (problem.grid > 970 || !coordinate(x, problem.grid, problem.root)) return false;
    std::int64_t magnitude = problem.root < 0 ? -problem.root : problem.root;
    for (int j = 1; j < n; ++j) {
        std::int64_t u;
        if (!coordinate(w[j], problem.grid, u)) return false;
        (u > 0 ? problem.positive_above : problem.negative_above) += u;
        magnitude += u < 0 ? -u : u;
        if (magnitude > kTwoTo53) return false;
    }
    problem.top_class = ceiling_coordinate(w[0] > 0 ? w[0] : 0.0, problem.grid);
    return true;
}

// [a, b] cut to the needed points. When nothing is left, an empty segment
// (hi = lo - 1) placed so that every needed point keeps its side; this needs
// a <= b + 1, which every segment built from a non-empty or such an empty
// one satisfies.
Range clamp_to_needed(std::int64_t a, std::int64_t b, const Range& needed) noexcept {
    Range segment{std::max(a, needed.lo), std::min(b, needed.hi)};
    if (segment.lo > segment.hi) {
        segment.lo = needed.lo > b ? b + 1 : a;
        segment.hi = segment.lo - 1;
    }
    return segment;
}

// V_k above the segment: a step function, the last piece reaching up to
// every point. Piece i holds from start_[i] up to start_[i + 1]; start_[0]
// is the point above the segment.
class PiecesAbove {
public:
    // Pieces kept: `capacity` of the kCapacity stored; a step may leave up to
    // twice as many, of which the row writes the lowest out into its segment.
    static constexpr int kCapacity = kLatticeMaxPieces;
    explicit PiecesAbove(int capacity) noexcept : capacity_(capacity) {}
    PiecesAbove(const PiecesAbove&) = delete;  // it points into its own buffers
    PiecesAbove& operator=(const PiecesAbove&) = delete;
    int capacity() const noexcept { return capacity_; }

    void reset(std::int64_t from, double value) noexcept {
        count_ = 1;
        start_ = buffers_[0].start;
        value_ = buffers_[0].value;
        start_[0] = from;
        value_[0] = value;
    }

    int count() const noexcept { return count_; }
    bool full() const noexcept { return count_ >= capacity_; }
    double lowest_value() const noexcept { return value_[0]; }
    // Where the lowest piece ends (every point, for the only piece).
    std::int64_t lowest_end() const noexcept { return count_ > 1 ? start_[1] : kBeyondReach; }

    double at(std::int64_t u) const noexcept {  // u >= start_[0]
        int lo = 0, hi = count_ - 1;
        while (lo < hi) {
            const int middle = (lo + hi + 1) / 2;
            if (start_[middle] <= u) {
                lo = middle;
            } else {
                hi = middle - 1;
            }
        }
        return value_[lo];
    }

    // The next count's pieces from `from` up: g(u) = combine(q, f(u), f(u - v))
    // is constant between consecutive points of {from} and the starts s and
    // s + v above it, so one combine per such point gives it exactly (u and
    // u - v are both above the segment there). The points ascend, so two
    // cursors find f(u) and f(u - v).
    void step(double q, std::int64_t v, std::int64_t from) noexcept {
        Buffer& merged = start_ == buffers_[0].start ? buffers_[1] : buffers_[0];
        merged.count = 0;
        int absent = 0, present = 0;  // pieces holding b and b - v
        const auto add = [&](std::int64_t b) {
            if (merged.count > 0 && merged.start[merged.count - 1] >= b) return;
            while (absent + 1 < count_ && start_[absent + 1] <= b) ++absent;
            while (present + 1 < count_ && start_[present + 1] <= b - v) ++present;
            const double value = combine(q, value_[absent], value_[present]);
            if (merged.count > 0 && same_bits(merged.value[merged.count - 1], value)) return;
            merged.start[merged.count] = b;
            merged.value[merged.count] = value;
            ++merged.count;
        };
        add(from);
        for (int i = 1, j = 1; i < count_ || j < count_;) {
            const std::int64_t own = i < count_ ? start_[i] : kBeyondReach;
            const std::int64_t shifted = j < count_ ? start_[j] + v : kBeyondReach;
            if (own <= shifted) {
                if (own > from) add(own);
                ++i;
            } else {
                if (shifted > from) add(shifted);
                ++j;
            }
        }
        count_ = merged.count;
        start_ = merged.start;
        value_ = merged.value;
    }

    // Pieces that start above the last needed point are never read.
    void drop_above(std::int64_t last_needed) noexcept {
        while (count_ > 1 && start_[count_ - 1] > last_needed) --count_;
    }

    // The lowest piece reaches down to `from`: the points in between are not
    // needed, or hold its value.
    void extend_down_to(std::int64_t from) noexcept { start_[0] = from; }

    void push_lowest(std::int64_t from, double value) noexcept {  // needs !full()
        std::memmove(start_ + 1, start_, static_cast<std::size_t>(count_) * sizeof(std::int64_t));
        std::memmove(value_ + 1, value_, static_cast<std::size_t>(count_) * sizeof(double));
        start_[0] = from;
        value_[0] = value;
        ++count_;
    }

    void pop_lowest() noexcept {  // needs count() > 1
        --count_;
        std::memmove(start_, start_ + 1, static_cast<std::size_t>(count_) * sizeof(std::int64_t));
        std::memmove(value_, value_ + 1, static_cast<std::size_t>(count_) * sizeof(double));
    }

private:
    // A step merges from the buffer in use into the other.
    struct Buffer {
        std::int64_t start[2 * kCapacity];
        double value[2 * kCapacity];
        int count = 0;
    };

    Buffer buffers_[2];
    std::int64_t* start_ = buffers_[0].start;
    double* value_ = buffers_[0].value;
    int count_ = 0;
    int capacity_;
};

// V_k on its segment, at slots[u - origin], the constant below it and the
// pieces above it.
class Row {
public:
    Row(double* slots, std::int64_t capacity, int pieces) noexcept
        : slots_(slots), capacity_(capacity), above_(pieces) {}

    // Count 1 on the needed points: 0 below 0, 1 - p0 on [0, top_class), 1 above.
    bool start(double p0, std::int64_t top_class, const Range& needed) noexcept {
        segment_ = clamp_to_needed(0, top_class - 1, needed);
        if (segment_.size() > capacity_) return fail(segment_.size());
        origin_ = segment_.lo;
        const double middle = 1 - p0;
        for (std::int64_t u = segment_.lo; u <= segment_.hi; ++u) at(u) = middle;
        below_ = 0;
        above_.reset(segment_.hi + 1, 1.0);
        return settle(needed);
    }

    // V_{k-1} -> V_k for probability q and weight coordinate v.
    bool step(double q, std::int64_t v, const Range& needed) noexcept {
        const Range old = segment_;
        const Range next = clamp_to_needed(old.lo + std::min<std::int64_t>(0, v),
                                           old.hi + std::max<std::int64_t>(0, v), needed);
        points_computed_ += next.size();
        if (next.size() > 0) {
            if (!make_room(old, next, v)) return false;
            if (v >= 0) {
                descend(old, next, q, v);
            } else {
                ascend(old, next, q, v);
            }
        }
        above_.step(q, v, old.hi + std::max<std::int64_t>(0, v) + 1);
        segment_ = next;
        below_ = chain_step(below_, q);
        return settle(needed);
    }

    double value(std::int64_t u) const noexcept { return value_in(segment_, u); }

    // After a failure: the slots a row would have needed.
    std::int64_t points_needed() const noexcept { return needed_; }

    std::int64_t points_computed() const noexcept { return points_computed_; }

private:
    static constexpr double kBandFloor = 1 - 0x1p-52;

    double& at(std::int64_t u) noexcept { return slots_[u - origin_]; }

    double value_in(const Range& segment, std::int64_t u) const noexcept {
        if (u < segment.lo) return below_;
        if (u > segment.hi) return above_.at(u);
        return slots_[u - origin_];
    }

    bool fail(std::int64_t points) noexcept {
        needed_ = points;
        return false;
    }

    // Keeps the values stored on `keep` and makes room for all of `span`
    // at one origin; when `span` would leave the slots, the kept values move
    // to the middle of the slots (once every (capacity - width) / 2 points
    // of drift).
    bool hold(const Range& keep, const Range& span) noexcept {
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
    bool make_room(const Range& old, const Range& next, std::int64_t v) noexcept {
        const Range read{std::max(old.lo, next.lo - std::max<std::int64_t>(0, v)),
                         std::min(old.hi, next.hi - std::min<std::int64_t>(0, v))};
        return hold(read, read.size() == 0 ? next : Range{std::min(read.lo, next.lo), std::max(read.hi, next.hi)});
    }

    // v >= 0 reads u and u - v <= u: in place from the top down, every read
    // comes before the write of its slot. Between the edges, where both
    // operands are in the old segment, no test.
    void descend(const Range& old, const Range& next, double q, std::int64_t v) noexcept {
        const std::int64_t inner_lo = std::max(next.lo, old.lo + v), inner_hi = std::min(next.hi, old.hi);
        std::int64_t u = next.hi;
        for (; u >= next.lo && u > inner_hi; --u) at(u) = combine(q, value_in(old, u), value_in(old, u - v));
        if (u >= inner_lo) {
            combine_downward_in_place(q, &at(u), static_cast<std::ptrdiff_t>(u - inner_lo + 1),
                                      static_cast<std::ptrdiff_t>(v));
            u = inner_lo - 1;
        }
        for (; u >= next.lo; --u) at(u) = combine(q, value_in(old, u), value_in(old, u - v));
    }

    // v < 0 reads u and u - v > u: in place from the bottom up.
    void ascend(const Range& old, const Range& next, double q, std::int64_t v) noexcept {
        const std::int64_t inner_lo = std::max(next.lo, old.lo), inner_hi = std::min(next.hi, old.hi + v);
        std::int64_t u = next.lo;
        for (; u <= next.hi && u < inner_lo; ++u) at(u) = combine(q, value_in(old, u), value_in(old, u - v));
        if (u <= inner_hi) {
            combine_upward_in_place(q, &at(u), static_cast<std::ptrdiff_t>(inner_hi - u + 1),
                                    static_cast<std::ptrdiff_t>(-v));
            u = inner_hi + 1;
        }
        for (; u <= next.hi; ++u) at(u) = combine(q, value_in(old, u), value_in(old, u - v));
    }

    // Back to the representation's rules after a step: pieces only up to the
    // needed points and at most their capacity (the lowest written out
    // into the segment), the lowest starting just above the segment. Then
    // the segment's bottom values that equal the value below join it, and
    // its top values join the pieces while they equal the lowest piece or
    // lie in the band just below 1 (any value can be a piece; the band is
    // where pieces pay). The band: where every p is in [0, 1] rows are
    // monotone and at most 1, and above the last exact 1.0 of a lower count
    // rounding keeps the upper tail at 1 - j*2^-53 for small j instead of
    // reaching 1, over a range of thresholds that grows with the count. The
    // band is the two values from 1 - 2^-52 up: a piece costs about as much
    // per count as 70 points of the segment, and each lower floor (measured
    // 2^-48 to 2^-51) makes more, shorter pieces that cost 5 to 25 % more
    // at 5 000 to 100 000 variables; a piece's value drifts down by an
    // ulp now and then as it is chained, so the pieces grow slowly in number
    // with the count, and past their capacity the lowest go back into the
    // segment.
    bool settle(const Range& needed) noexcept {
        above_.drop_above(needed.hi);
        above_.extend_down_to(segment_.hi + 1);
        while (above_.count() > above_.capacity()) {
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
            } else if (top >= kBandFloor && !above_.full()) {
                above_.push_lowest(segment_.hi, top);
            } else {
                break;
            }
            --segment_.hi;
        }
        return true;
    }

    double* slots_;
    std::int64_t capacity_;
    std::int64_t origin_ = 0;
    std::int64_t needed_ = 0;
    std::int64_t points_computed_ = 0;
    Range segment_{0, -1};
    double below_ = 0;
    PiecesAbove above_;
};

// The whole sweep in `capacity` slots; false, with the points it would have
// needed, when the live window outgrows them.
bool sweep(const Problem& problem, double* slots, std::int64_t capacity, double& result,
           std::int64_t& points_needed, LatticeWork& work) noexcept {
    std::int64_t positive_above = problem.positive_above, negative_above = problem.negative_above;
    const auto needed = [&] { return Range{problem.root - positive_above, problem.root - negative_above}; };
    Row row(slots, capacity, problem.pieces);
    bool fits = row.start(problem.p[0], problem.top_class, needed());
    for (int k = 2; fits && k <= problem.n; ++k) {
        const std::int64_t v = known_coordinate(problem.w[k - 1], problem.grid);
        (v > 0 ? positive_above : negative_above) -= v;
        fits = row.step(problem.p[k - 1], v, needed());
    }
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
    if (!place_on_lattice(n, x, p, w, pieces, problem)) return false;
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
