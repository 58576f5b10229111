#include "strict_arithmetic.h"
#include "tail.h"

#include "lattice_narrow_window.h"

#include "arithmetic.h"
#include "bit_operations.h"
#include "certain_variables.h"
#include "kernels.h"
#include "lattice_row.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

// The sweep of lattice.cpp (its notation: V_k, N_k, row points) where every
// p is in [0, 1], every weight is finite and every uncertain variable's row
// point v has one sign. A certain variable (p exactly 0 or 1) drops out
// (certain_variables.h): V_k = V_{k-1} for one certainly absent, and
// V_k(u) = V_{k-1}(u - v) for one certainly present, the same row under
// row points moved by v. The sweep reads row k at u - D_k, D_k the
// certainly present row points below count k, and in that frame both are
// the identity, the root r being read at r - D_n = r - C_1. With P_k >= 0
// and M_k <= 0 the sums of the uncertain row points above count k, the
// needed points are then N_k = [r - C_1 - P_k, r - C_1 - M_k] at every
// count, and an uncertain count reads only what the count below needs: N_k
// and N_k - v make N_{k-1}. So every point the sweep touches lies in N_1,
// a window of P_1 - M_1 + 1 points, held here at one origin from the first
// count to the last.
//
// The row's ends are the constants +0 below its segment and 1 above it in
// either tail (lattice.cpp: the chain step fixes both), so a segment end
// whose bits are +0 or 1 joins its constant, and no value is ever a piece.
// Invariant, before count k: within N_{k-1}, the slots from `filled.lo`
// up to the segment hold +0's bits and those from the segment up to
// `filled.hi` hold 1's. Values trimmed from the ends have those bits; a
// slot the segment left because N_k moved past it lies outside N_k, which
// no later count reads. A count's reads lie in N_{k-1}; where they pass
// `filled`, the slots from there to kFillAhead points beyond the reads
// (within N_1), never written and off the segment, are set to their
// constant first. The kernel then reads every operand from the slots, as
// the recursion has it, and writes the next segment only.
//
// Where the points a count can change, the segment widened by v, miss N_k
// (the window moved off them), every needed point lies on one side of
// them, and V_k is +0 there, both children being below the segment, or 1,
// both above: one constant over N_k, which the chain step keeps to the
// root. (An empty segment widened by v = 0 stays empty and separates
// nothing: below it +0, from it up 1.)

namespace tarnwick::TARNWICK_ENGINE::lattice {

namespace {

// The row's constants below and above its segment, +0 and 1 in both tails:
// the lower tail's leaf runs from 0 to 1 with the row point, the upper
// tail's leaf mirrored does (lattice_coordinates.h, kRowDirection).
constexpr double kBelow = kRowDirection > 0 ? kLeafBelow : kLeafTop;
constexpr double kAbove = kRowDirection > 0 ? kLeafTop : kLeafBelow;
static_assert(kBelow == 0 && kAbove == 1);

// How far beyond a count's reads the guards are filled, so that most
// counts fill none.
constexpr std::int64_t kFillAhead = 64;

// The row's slots, slot(u) for u in the window from `origin` up.
class Slots {
public:
    Slots(double* values, std::int64_t origin, std::int64_t size) noexcept
        : values_(values), origin_(origin), size_(size) {}

    double& at(std::int64_t u) noexcept {
        assert(u - origin_ >= 0 && u - origin_ < size_);
        return values_[u - origin_];
    }

    void fill(std::int64_t lo, std::int64_t hi, double value) noexcept {
        for (std::int64_t u = lo; u <= hi; ++u) at(u) = value;
    }

    // Whether every slot from lo to hi holds the bits of `value`.
    bool hold(std::int64_t lo, std::int64_t hi, double value) noexcept {
        return lo > hi || all_same_bits(&at(lo), hi - lo + 1, value);
    }

private:
    double* values_;
    std::int64_t origin_;
    [[maybe_unused]] std::int64_t size_;  // for the bounds' assertion
};

// Counts 2 to n for uncertain row points of the sign Sign (v >= 0 or
// v <= 0), from the leaf's segment `segment` within `needed` = N_1; returns
// the root's value, at `root` = r - C_1.
template <int Sign>
double sweep_of_one_sign(const Problem& problem, Slots& slots, std::int64_t root, Range needed, Range segment,
                         std::int64_t& points) noexcept {
    const double* const p = problem.p;
    const double* const w = problem.w;
    const bool certain_may_occur = problem.some_certain;
    const KernelTable& table = kernels();
    RowPoints decoder(problem.grid);
    const Range window = needed;
    Range filled = segment;
    std::int64_t computed = 0;
    for (int k = 1; k < problem.n; ++k) {
        const double q = p[k];
        if (certain_may_occur && zero_or_one(q)) continue;
        const std::int64_t v = decoder.of(w[k]);
        assert(Sign > 0 ? v >= 0 : v <= 0);
        [[maybe_unused]] const Range read_from = needed;  // N_{k-1}
        (Sign > 0 ? needed.lo : needed.hi) += v;
        const Range reach = Sign > 0 ? Range{segment.lo, segment.hi + v} : Range{segment.lo + v, segment.hi};
        const Range next{std::max(reach.lo, needed.lo), std::min(reach.hi, needed.hi)};
        if (next.lo > next.hi) {
            if (reach.lo > reach.hi) continue;  // v = 0 on an empty segment: +0 below it, 1 from it up
            points += computed;
            return needed.lo > reach.hi ? kAbove : kBelow;
        }
        const Range reads = Sign > 0 ? Range{next.lo - v, next.hi} : Range{next.lo, next.hi - v};
        if (reads.lo < filled.lo) {
            const std::int64_t from = std::max(window.lo, reads.lo - kFillAhead);
            slots.fill(from, filled.lo - 1, kBelow);
            filled.lo = from;
        }
        if (reads.hi > filled.hi) {
            const std::int64_t to = std::min(window.hi, reads.hi + kFillAhead);
            slots.fill(filled.hi + 1, to, kAbove);
            filled.hi = to;
        }
        assert(filled.lo <= reads.lo && reads.hi <= filled.hi);
        assert(slots.hold(std::max(filled.lo, read_from.lo), segment.lo - 1, kBelow) &&
               slots.hold(segment.hi + 1, std::min(filled.hi, read_from.hi), kAbove));
        const auto count = static_cast<std::ptrdiff_t>(next.size());
        if constexpr (Sign > 0) {
            table.combine_downward(RowValues::unit_interval, q, &slots.at(next.hi), count,
                                   static_cast<std::ptrdiff_t>(v));
        } else {
            table.combine_upward(RowValues::unit_interval, q, &slots.at(next.lo), count,
                                 static_cast<std::ptrdiff_t>(-v));
        }
        computed += count;
        segment = next;
        while (segment.lo <= segment.hi && same_bits(slots.at(segment.lo), kBelow)) ++segment.lo;
        while (segment.lo <= segment.hi && same_bits(slots.at(segment.hi), kAbove)) --segment.hi;
    }
    points += computed;
    assert(needed.lo == root && needed.hi == root);
    if (root < segment.lo) return kBelow;
    if (root > segment.hi) return kAbove;
    return slots.at(root);
}

}  // namespace

bool sweep_narrow_window(const Problem& problem, double& result, std::int64_t& points) noexcept {
    assert(problem.root == problem.last_root);
    if (problem.weights_not_finite || !problem.certain_variables_drop_out) return false;
    if (problem.positive_above != 0 && problem.negative_above != 0) return false;
    const std::int64_t root = problem.root - problem.present_above;
    const Range needed{root - problem.positive_above, root - problem.negative_above};
    if (needed.size() > kNarrowWindowPoints) return false;
    const Range leaf = kRowDirection > 0 ? Range{0, problem.top_class - 1} : Range{1 - problem.top_class, 0};
    // N_1 on one side of the leaf's middle, which may be empty: one
    // constant, +0 below it and 1 from it up.
    if (needed.lo > leaf.hi || needed.hi < leaf.lo) {
        result = needed.lo > leaf.hi ? kAbove : kBelow;
        return true;
    }
    // The middle within N_1, or an empty one where N_1 spans it.
    const Range segment{std::max(leaf.lo, needed.lo), std::min(leaf.hi, needed.hi)};
    double values[static_cast<std::size_t>(kNarrowWindowPoints)];
    Slots slots(values, needed.lo, needed.size());
    slots.fill(segment.lo, segment.hi, leaf_middle(problem.p[0]));
    result = problem.negative_above == 0 ? sweep_of_one_sign<+1>(problem, slots, root, needed, segment, points)
                                         : sweep_of_one_sign<-1>(problem, slots, root, needed, segment, points);
    return true;
}

}  // namespace tarnwick::TARNWICK_ENGINE::lattice
