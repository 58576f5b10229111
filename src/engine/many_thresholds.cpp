#include "strict_arithmetic.h"
#include "tail.h"

#include "many_thresholds.h"

#include "arithmetic.h"
#include "dense_block.h"
#include "engine.h"
#include "lattice.h"
#include "lattice_roots.h"
#include "quantile.h"
#include "step_rows.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

// Thresholds on the weights' lattice share one sweep (lattice_roots.h)
// where its union of windows costs less than their windows apart: a row of
// min(r' - r + 1 + P - M, top_class + P - M) points for the lowest and
// highest of them, r and r', 8 bytes a point, taken from the heap once. A
// single threshold takes it only where its window is past what the stack's
// row may hold. Every other threshold is evaluated on its own, as subr
// would; both ways give the recursion's bits, so the choice is only one of
// cost.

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

bool shares_the_lattice(const lattice::Problem& problem, double x, std::int64_t& u) noexcept {
    return std::isfinite(x) && lattice::root_coordinate(problem, x, u);
}

// One sweep over `count` roots costs its union's points a count, separate
// calls each root's own window; every root's own is that of a range of one.
bool sharing_pays(lattice::Problem problem, std::ptrdiff_t count) noexcept {
    const std::int64_t shared = lattice::points_for_roots(problem);
    if (shared > lattice::kHeapRowMaxPoints) return false;
    problem.root = problem.last_root;
    const std::int64_t own = lattice::points_for_roots(problem);
    if (count == 1) return own > kLatticeMaxPoints;
    return (shared - 1) / count < own;
}

// The weights on their lattice with the range of the thresholds that lie on
// it as its roots, when sweeping them together pays.
bool shared_roots(int n, const double* p, const double* w, std::ptrdiff_t m, const double* x,
                  lattice::Problem& problem) noexcept {
    if (n < 2 || !lattice::place_weights(n, p, w, false, kLatticeMaxPieces, problem)) return false;
    std::ptrdiff_t count = 0;
    std::int64_t first = 0, last = 0;
    for (std::ptrdiff_t i = 0; i < m; ++i) {
        std::int64_t u;
        if (!shares_the_lattice(problem, x[i], u)) continue;
        if (count == 0 || u < first) first = u;
        if (count == 0 || u > last) last = u;
        ++count;
    }
    if (count == 0) return false;
    lattice::set_roots(problem, first, last);
    return sharing_pays(problem, count);
}

// The shared thresholds read from one sweep's last row, the others
// evaluated on their own.
TARNWICK_NOINLINE void evaluate_with_shared_sweep(const lattice::Problem& problem, double* slots, std::ptrdiff_t m,
                                                  const double* x, double* out) noexcept {
    lattice::Row row(slots, lattice::points_for_roots(problem), problem.pieces);
    lattice::sweep_roots(problem, row);
    for (std::ptrdiff_t i = 0; i < m; ++i) {
        std::int64_t u;
        out[i] = shares_the_lattice(problem, x[i], u) ? row.value(lattice::row_point(u))
                                                      : evaluate(problem.n, x[i], problem.p, problem.w);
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
        lowest = count == 0 ? x[i] : std::fmin(lowest, x[i]);
        highest = count == 0 ? x[i] : std::fmax(highest, x[i]);
        ++count;
    }
    double width = 0;
    for (int j = 1; j < n; ++j) width += std::isfinite(w[j]) ? std::fabs(w[j]) : 0;
    if (count < 2 || !(highest - lowest <= static_cast<double>(count - 1) * width)) return false;
    if (!evaluate_in_step_rows_at(n, p, w, m, x, out, WhenDoubling::give_up, kStepRowsMaxSlots)) return false;
    for (std::ptrdiff_t i = 0; i < m; ++i) {
        if (!std::isfinite(x[i])) out[i] = evaluate(n, x[i], p, w);
    }
    return true;
}

}  // namespace

ManyOutcome evaluate_many(int n, const double* p, const double* w, std::ptrdiff_t m, const double* x,
                          double* out, const Heap& heap) noexcept {
    lattice::Problem problem;
    if (!shared_roots(n, p, w, m, x, problem)) {
        if (rows_serve_together(n, p, w, m, x, out)) return ManyOutcome::done;
        for (std::ptrdiff_t i = 0; i < m; ++i) out[i] = evaluate(n, x[i], p, w);
        return ManyOutcome::done;
    }
    const HeapSlots slots(heap, lattice::points_for_roots(problem));
    if (slots.get() == nullptr) return ManyOutcome::no_memory;
    evaluate_with_shared_sweep(problem, slots.get(), m, x, out);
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
