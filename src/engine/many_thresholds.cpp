#include "strict_arithmetic.h"
#include "tail.h"

#include "many_thresholds.h"

#include "all_finite.h"
#include "arithmetic.h"
#include "bit_operations.h"
#include "certain_variables.h"
#include "dense_block.h"
#include "engine.h"
#include "lattice.h"
#include "lattice_roots.h"
#include "quantile.h"
#include "step_rows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

// Thresholds on the weights' lattice share one sweep (lattice_roots.h)
// where its union of windows costs less than their windows apart: a row of
// min(r' - r + 1 + P - M, top_class + P - M) points for the lowest and
// highest of them, r and r', 8 bytes a point, taken from the heap once.
// Where sharing does not pay but one threshold's window is past what the
// stack's row may hold, each is swept on its own in one heap row of that
// window. Off the lattice, thresholds may share step rows on the stack.
// Every other threshold is evaluated on its own, as subr would; every way
// gives the recursion's bits, so the choice is only one of cost.

namespace tarnwick::TARNWICK_ENGINE {

namespace {

// The slots of one row from the heap, released when they go.
class HeapSlots {
public:
    HeapSlots(const Heap& heap, std::int64_t points) noexcept
        : heap_(heap), slots_(static_cast<double*>(heap.allocate(static_cast<std::size_t>(points) * sizeof(double)))) {}
    HeapSlots(const HeapSlots&) = delete;
    HeapSlots& operator=(const HeapSlots&) = delete;
    ~HeapSlots() {
        if (slots_ != nullptr) heap_.release(slots_);
    }
    double* get() const noexcept { return slots_; }

private:
    const Heap& heap_;
    double* slots_;
};

// What the thresholds would cost one by one, in calls at the bulk of the
// distribution: where every p is in [0, 1] and the weights are finite, a
// threshold more than kBulkDeviations standard deviations of S from its
// mean meets rows that underflow to 0 or settle at 1 over most of their
// width, and costs about a tenth of one in the bulk (a Poisson binomial of
// 10^4 variables: 0.3 ms at x = 0, 3 ms at the median); without a
// distribution every finite threshold counts as one. A shared sweep over
// thresholds that span the bulk costs about one call there, so it is tried
// only where the thresholds one by one would cost two or more: two far
// tails never pay for a sweep across everything between them.
constexpr double kBulkDeviations = 40;
constexpr double kFarThresholdCost = 0.1;
constexpr double kCallsThatPayForSharing = 2;

// The bulk of S: within kBulkDeviations standard deviations of its mean,
// compared as squares (no call into libm, whose 32-bit x86 build computes
// on x87); everything where the variables are no distribution.
class Bulk {
public:
    Bulk(int n, const double* p, const double* w) noexcept {
        if (!probabilities_in_unit_interval(n, p) || !all_finite(n, w)) return;
        double mean = 0, variance = 0;
        for (int i = 0; i < n; ++i) {
            mean += p[i] * w[i];
            variance += p[i] * (1 - p[i]) * w[i] * w[i];
        }
        const double reach = kBulkDeviations * kBulkDeviations * variance;
        if (!std::isfinite(mean) || !std::isfinite(reach)) return;
        mean_ = mean;
        squared_reach_ = reach;
    }

    bool holds(double x) const noexcept { return (x - mean_) * (x - mean_) <= squared_reach_; }

private:
    double mean_ = 0;
    double squared_reach_ = std::numeric_limits<double>::infinity();
};

// Fewer than kFewestShared thresholds never share: their calls one by one
// cost at most that many calls in the bulk, and the passes over the
// variables that would decide are then saved. From 2 / kFarThresholdCost
// on, they always may, wherever they lie; in between the bulk decides.
constexpr std::ptrdiff_t kFewestShared = 4;

bool sharing_may_pay(int n, const double* p, const double* w, std::ptrdiff_t m, const double* x) noexcept {
    constexpr auto kAlwaysFrom = static_cast<std::ptrdiff_t>(kCallsThatPayForSharing / kFarThresholdCost + 0.5);
    std::ptrdiff_t finite = 0;
    for (std::ptrdiff_t i = 0; i < m && finite < kAlwaysFrom; ++i) finite += std::isfinite(x[i]);
    if (finite < kFewestShared || finite >= kAlwaysFrom) return finite >= kFewestShared;
    const Bulk bulk(n, p, w);
    double calls = 0;
    for (std::ptrdiff_t i = 0; i < m; ++i) {
        if (!std::isfinite(x[i])) continue;
        calls += bulk.holds(x[i]) ? 1 : kFarThresholdCost;
    }
    return calls >= kCallsThatPayForSharing;
}

// Whether one threshold's window on the weights' lattice could be past the
// stack's widest row, from a bound read off the weights alone: the lattice
// of w[1..n-1] is at most 2^g, g the least exponent of their dyadic forms
// (the lattice's own grid, lattice_coordinates.h), and a
// window spans at most (sum |w[j]| + max(0, w[0]))/2^g + 2 points. Where it
// cannot, no threshold needs a sweep of its own in heap slots, and the
// weights need not be placed on their lattice at all.
bool wide_windows_possible(int n, const double* w) noexcept {
    int grid = std::numeric_limits<int>::max();
    double total = n > 0 && w[0] > 0 ? w[0] : 0;
    for (int j = 1; j < n; ++j) {
        if (!std::isfinite(w[j])) return true;
        if (w[j] == 0) continue;
        grid = std::min(grid, lattice::dyadic(w[j]).exponent);
        total += std::fabs(w[j]);
    }
    if (grid == std::numeric_limits<int>::max()) return false;  // no weight above w[0] moves a threshold
    // total < 2^(e + 1) for its exponent e, so a window within 2^18 grid
    // points, below the stack's 2^19 - 2, when e + 1 <= grid + 18. The
    // exponent is read from the bits: no call into libm.
    if (!std::isfinite(total)) return true;
    const int exponent = static_cast<int>((bits_of(total) >> 52) & 0x7ff) - 1023;
    static_assert(kLatticeMaxPoints >= (std::int64_t{1} << 18) + 2, "the bound's 2^18");
    return total > 0 && exponent + 1 > grid + 18;
}

bool on_the_lattice(const lattice::Problem& problem, double x, std::int64_t& u) noexcept {
    return std::isfinite(x) && lattice::root_coordinate(problem, x, u);
}

// The weights on their lattice with the range of the thresholds that lie on
// it as its roots; `count` of them.
bool lattice_roots(int n, const double* p, const double* w, std::ptrdiff_t m, const double* x,
                   lattice::Problem& problem, std::ptrdiff_t& count) noexcept {
    if (n < 2 || !lattice::place_weights(n, p, w, false, kLatticeMaxPieces, problem)) return false;
    count = 0;
    std::int64_t first = 0, last = 0;
    for (std::ptrdiff_t i = 0; i < m; ++i) {
        std::int64_t u;
        if (!on_the_lattice(problem, x[i], u)) continue;
        if (count == 0 || u < first) first = u;
        if (count == 0 || u > last) last = u;
        ++count;
    }
    if (count == 0) return false;
    lattice::set_roots(problem, first, last);
    return true;
}

// One root's window: that of a range of one (every root's is the same).
std::int64_t own_points(lattice::Problem problem) noexcept {
    problem.root = problem.last_root;
    return lattice::points_for_roots(problem);
}

// One sweep over `count` roots costs its union's points a count, separate
// calls each root's own window.
bool shared_sweep_pays(const lattice::Problem& problem, std::ptrdiff_t count) noexcept {
    const std::int64_t shared = lattice::points_for_roots(problem);
    return count > 1 && shared <= lattice::kHeapRowMaxPoints && (shared - 1) / count < own_points(problem);
}

// A window past the stack's widest row: subr declines the lattice there,
// so each root on it is swept on its own in heap slots.
bool own_sweeps_need_the_heap(const lattice::Problem& problem) noexcept {
    const std::int64_t own = own_points(problem);
    return own > kLatticeMaxPoints && own <= lattice::kHeapRowMaxPoints;
}

// The thresholds on the lattice read from the last row of one sweep over
// them all, the others evaluated on their own.
TARNWICK_NOINLINE void evaluate_with_shared_sweep(const lattice::Problem& problem, double* slots, std::ptrdiff_t m,
                                                  const double* x, double* out) noexcept {
    lattice::PieceBuffers<kLatticeMaxPieces> pieces;
    lattice::Row row(slots, lattice::points_for_roots(problem), problem, pieces.storage());
    lattice::sweep_roots(problem, row);
    for (std::ptrdiff_t i = 0; i < m; ++i) {
        std::int64_t u;
        out[i] = on_the_lattice(problem, x[i], u) ? row.value(lattice::row_point(u))
                                                  : evaluate(problem.n, x[i], problem.p, problem.w);
    }
}

// Each threshold on the lattice swept on its own in the same slots, the
// others evaluated as subr would.
TARNWICK_NOINLINE void evaluate_with_own_sweeps(lattice::Problem problem, double* slots, std::int64_t points,
                                                std::ptrdiff_t m, const double* x, double* out) noexcept {
    for (std::ptrdiff_t i = 0; i < m; ++i) {
        std::int64_t u;
        if (!on_the_lattice(problem, x[i], u)) {
            out[i] = evaluate(problem.n, x[i], problem.p, problem.w);
            continue;
        }
        lattice::set_roots(problem, u, u);
        lattice::PieceBuffers<kLatticeMaxPieces> pieces;
        lattice::Row row(slots, points, problem, pieces.storage());
        lattice::sweep_roots(problem, row);
        out[i] = row.value(lattice::row_point(u));
    }
}

// Off the lattice, thresholds may still share step rows (step_rows.h): one
// sweep over the union of their reachable intervals, lowest - P to
// highest - N at most (P and N the sums of the positive and the negative
// weights), where each alone needs one of width P - N. The rows' pieces
// spread over the interval, so the sweep pays where the union is at most
// their count times one interval; rows that keep doubling give up, and the
// thresholds are evaluated one by one.
bool rows_serve_together(int n, const double* p, const double* w, std::ptrdiff_t m, const double* x,
                         double* out) noexcept {
    if (n <= kDenseWithoutLooking) return false;
    std::ptrdiff_t count = 0;
    double lowest = 0, highest = 0;
    for (std::ptrdiff_t i = 0; i < m; ++i) {
        if (!std::isfinite(x[i])) continue;
        lowest = count == 0 || x[i] < lowest ? x[i] : lowest;
        highest = count == 0 || x[i] > highest ? x[i] : highest;
        ++count;
    }
    double width = 0;
    for (int j = 1; j < n; ++j) width += std::isfinite(w[j]) ? std::fabs(w[j]) : 0;
    if (count < 2 || !(highest - lowest <= static_cast<double>(count - 1) * width)) return false;
    if (!evaluate_in_step_rows_at(n, p, w, m, x, out, lowest, highest, WhenDoubling::give_up, kStepRowsMaxSlots)) {
        return false;
    }
    for (std::ptrdiff_t i = 0; i < m; ++i) {
        if (!std::isfinite(x[i])) out[i] = evaluate(n, x[i], p, w);
    }
    return true;
}

}  // namespace

ManyOutcome evaluate_many(int n, const double* p, const double* w, std::ptrdiff_t m, const double* x,
                          double* out, const Heap& heap) noexcept {
    const bool share = sharing_may_pay(n, p, w, m, x);
    lattice::Problem problem;
    std::ptrdiff_t count = 0;
    if ((share || wide_windows_possible(n, w)) && lattice_roots(n, p, w, m, x, problem, count)) {
        const bool shared = share && shared_sweep_pays(problem, count);
        if (shared || own_sweeps_need_the_heap(problem)) {
            const std::int64_t points = shared ? lattice::points_for_roots(problem) : own_points(problem);
            const HeapSlots slots(heap, points);
            if (slots.get() == nullptr) return ManyOutcome::no_memory;
            if (shared) {
                evaluate_with_shared_sweep(problem, slots.get(), m, x, out);
            } else {
                evaluate_with_own_sweeps(problem, slots.get(), points, m, x, out);
            }
            return ManyOutcome::done;
        }
    } else if (share && rows_serve_together(n, p, w, m, x, out)) {
        return ManyOutcome::done;
    }
    for (std::ptrdiff_t i = 0; i < m; ++i) out[i] = evaluate(n, x[i], p, w);
    return ManyOutcome::done;
}

ManyOutcome quantile_many(int n, const double* p, const double* w, std::ptrdiff_t m, const double* level,
                          double* out, const Heap& heap) noexcept {
    if (n < 0 || !quantile_is_defined(n, p, w)) {
        for (std::ptrdiff_t i = 0; i < m; ++i) out[i] = pinned_nan::default_nan();
        return ManyOutcome::done;
    }
    lattice::Problem problem;
    if (support_on_lattice(n, p, w, problem)) {
        const HeapSlots slots(heap, lattice::points_for_roots(problem));
        if (slots.get() == nullptr) return ManyOutcome::no_memory;
        quantiles_on_lattice(problem, slots.get(), m, level, out);
        return ManyOutcome::done;
    }
    for (std::ptrdiff_t i = 0; i < m; ++i) out[i] = quantile(n, level[i], p, w);
    return ManyOutcome::done;
}

}  // namespace tarnwick::TARNWICK_ENGINE
