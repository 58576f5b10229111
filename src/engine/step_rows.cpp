#include "strict_arithmetic.h"
#include "tail.h"

#include "step_rows.h"

#include "certain_variables.h"
#include "reachable_thresholds.h"
#include "special_thresholds.h"
#include "stack_allocation.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace tarnwick::TARNWICK_ENGINE {

namespace {

// The roots whose values a sweep reads from its last row: every x[i], i < m,
// from lowest to highest, into out[i]; the rows cover that interval.
struct Roots {
    std::ptrdiff_t m;
    const double* x;
    double* out;
    double lowest, highest;
};

struct RowsProblem {
    int n;
    Roots roots;
    const double* p;
    const double* w;
    const StepFunction* below;  // the rows start from it, or from the leaf
    WhenDoubling doubling;
    bool weights_not_finite;  // some w[1..n-1] is not finite: the three classes are carried
    bool certain_variables_skip;  // certain_variables.h: q = 0 and q = 1 need no merge
};

enum class Outcome { evaluated, outgrown, doubling };


// The values of the subtrees at non-finite thresholds are needed only when
// some weight is not finite (special_thresholds.h); then the rows start
// from the leaf.
class Sweep {
public:
    Sweep(const RowsProblem& problem, double* keys, double* values, int slots) noexcept
        : problem_(problem), row_(keys, values, slots),
          reach_(problem.n, problem.roots.lowest, problem.roots.highest, problem.w),
          specials_(problem.p[0], problem.w[0]) {}

    Outcome run(int& slots_needed) noexcept {
        start();
        int doublings = 0;
        for (int k = row_.count() + 1; k <= problem_.n; ++k) {
            const int before = row_.pieces();
            if (!step(problem_.p[k - 1], problem_.w[k - 1])) {
                slots_needed = 2 * row_.pieces();
                return Outcome::outgrown;
            }
            doublings = nearly_doubled(before, row_.pieces()) ? doublings + 1 : 0;
            if (doublings == 2 && problem_.doubling == WhenDoubling::give_up) return Outcome::doubling;
        }
        const Roots& roots = problem_.roots;
        for (std::ptrdiff_t i = 0; i < roots.m; ++i) {
            if (roots.x[i] >= roots.lowest && roots.x[i] <= roots.highest) roots.out[i] = row_.value_at(roots.x[i]);
        }
        return Outcome::evaluated;
    }

private:
    void start() noexcept {
        const double* const w = problem_.w;
        if (problem_.below == nullptr) {
            row_.start(problem_.p[0], w[0]);
        } else {
            row_.copy(*problem_.below);
            for (int k = 1; k < row_.count(); ++k) reach_.step_up(w[k]);
        }
        row_.keep_within(reach_.lowest(), reach_.highest());
    }

    bool step(double q, double v) noexcept {
        if (!std::isfinite(v)) {
            row_.extend_past_infinity(q, specials_.value(SpecialThresholds::finite_minus(v)));
        } else if (problem_.certain_variables_skip && q == 0) {
            row_.skip_absent();
        } else if (problem_.certain_variables_skip && q == 1) {
            row_.shift_present(v);
        } else if (!row_.extend(q, v)) {
            return false;
        }
        if (problem_.weights_not_finite) specials_.step_up(q, v);
        reach_.step_up(v);
        row_.keep_within(reach_.lowest(), reach_.highest());
        return true;
    }

    const RowsProblem& problem_;
    StepFunction row_;
    ReachableThresholds reach_;
    SpecialThresholds specials_;
};

// `slots` breakpoints in this frame, released when it returns.
TARNWICK_NOINLINE Outcome sweep_in_slots(const RowsProblem& problem, int slots, int& slots_needed) noexcept {
    const auto bytes = static_cast<std::size_t>(slots) * sizeof(double);
    auto* const keys = static_cast<double*>(TARNWICK_STACK_ALLOCATE(bytes));
    auto* const values = static_cast<double*>(TARNWICK_STACK_ALLOCATE(bytes + sizeof(double)));
    Sweep sweep(problem, keys, values, slots);
    return sweep.run(slots_needed);
}

// Rows that prove too small are given up and the sweep started again in
// twice the slots they were found to need, so the stack holds one set of
// rows at a time; the sweeps given up cost at most as much again as the
// last.
bool sweep_in_growing_slots(const RowsProblem& problem, int first_slots, int max_slots) noexcept {
    assert(problem.n >= 2 && std::isfinite(problem.roots.lowest) && std::isfinite(problem.roots.highest) &&
           max_slots <= kStepRowsMaxSlots);
    int slots = std::min(first_slots, max_slots);
    for (;;) {
        int slots_needed = 0;
        const Outcome outcome = sweep_in_slots(problem, slots, slots_needed);
        if (outcome == Outcome::evaluated) return true;
        if (outcome == Outcome::doubling || slots_needed > max_slots || slots == max_slots) return false;
        slots = std::min(max_slots, 2 * slots_needed);
    }
}

bool any_not_finite(int n, const double* w) noexcept {
    for (int i = 1; i < n; ++i) {
        if (!std::isfinite(w[i])) return true;
    }
    return false;
}

// Beyond a finite interval a finite threshold could overflow to an
// infinity, which the rows do not hold apart from the finite ones.
bool from_the_leaf(int n, const double* p, const double* w, const Roots& roots, WhenDoubling doubling,
                   int max_slots) noexcept {
    const bool weights_not_finite = any_not_finite(n, w);
    if (weights_not_finite && !ReachableThresholds(n, roots.lowest, roots.highest, w).bounded()) return false;
    const RowsProblem problem{n, roots, p, w, nullptr, doubling, weights_not_finite, certain_variables_drop_out(n, p)};
    return sweep_in_growing_slots(problem, kStepRowsFirstSlots, max_slots);
}

}  // namespace

bool evaluate_in_step_rows(int n, double x, const double* p, const double* w, WhenDoubling doubling,
                           int max_slots, double& result) noexcept {
    return from_the_leaf(n, p, w, Roots{1, &x, &result, x, x}, doubling, max_slots);
}

bool evaluate_in_step_rows_at(int n, const double* p, const double* w, std::ptrdiff_t m, const double* x,
                              double* out, double lowest, double highest, WhenDoubling doubling,
                              int max_slots) noexcept {
    assert(std::isfinite(lowest) && std::isfinite(highest) && lowest <= highest);
    return from_the_leaf(n, p, w, Roots{m, x, out, lowest, highest}, doubling, max_slots);
}

bool continue_in_step_rows(int n, double x, const double* p, const double* w, const StepFunction& below,
                           WhenDoubling doubling, int max_slots, double& result) noexcept {
    assert(below.count() < n && !any_not_finite(n, w));
    const RowsProblem problem{n, Roots{1, &x, &result, x, x}, p, w, &below, doubling, false,
                              certain_variables_drop_out(n, p)};
    return sweep_in_growing_slots(problem, std::max(kStepRowsFirstSlots, 4 * below.pieces()), max_slots);
}

}  // namespace tarnwick::TARNWICK_ENGINE
