#include "strict_arithmetic.h"
#include "tail.h"

#include "reachable_rows.h"

#include "arithmetic.h"
#include "stack_allocation.h"
#include "step_function.h"
#include "tree_walk.h"
#include "uniform_subtrees.h"

#include <cassert>
#include <cmath>
#include <cstddef>

namespace tarnwick::TARNWICK_ENGINE {

namespace {

// -0 and +0 are kept as one threshold: every comparison the recursion makes
// treats them alike, and a subtraction from them differs only in the sign of
// a zero result, so by induction their subtrees have one value.
class ReachableRows {
public:
    ReachableRows(int n, double x, const double* p, const double* w, const StepTable& table, UniformLevel* levels,
                  int* starts, double* thresholds, double* values) noexcept
        : n_(n), p_(p), w_(w), table_(table), lowest_(table.count()), levels_(levels), starts_(starts),
          thresholds_(thresholds), values_(values) {
        fill_uniform_levels(n, p, w, lowest_, levels_);
        thresholds_[0] = x;
        starts_[index(n)] = 0;
        starts_[index(n) + 1] = 1;
    }

    double evaluate() noexcept {
        const int frontier = descend();
        evaluate_frontier(frontier);
        for (int k = frontier + 1; k <= n_; ++k) evaluate_count(k);
        return values_[0];
    }

private:
    // Sets are stored from the root down: count k at [start(k), start(k) + size(k)).
    int index(int k) const noexcept { return n_ - k; }
    int start(int k) const noexcept { return starts_[index(k)]; }
    int size(int k) const noexcept { return starts_[index(k) + 1] - starts_[index(k)]; }
    const UniformLevel& level(int k) const noexcept { return levels_[k - lowest_]; }

    // The sets from the root down to the lowest count they reach; returns it.
    int descend() noexcept {
        int doublings = 0;
        for (int k = n_; k > lowest_; --k) {
            const int before = size(k);
            if (!append_below(k)) return k;
            doublings = nearly_doubled(before, size(k - 1)) ? doublings + 1 : 0;
            if (doublings == 2) return k - 1;
        }
        return lowest_;
    }

    // T_(k-1) from T_k, merged in increasing order; false, appending nothing,
    // when it could outgrow the storage.
    bool append_below(int k) noexcept {
        const int from = start(k), count = size(k);
        int out = from + count;
        if (out + 2 * count > kReachableMostThresholds) return false;
        const double v = w_[k - 1];
        const bool keep_uniform = k - 1 == lowest_;  // the table answers there
        const auto put = [&](double t) {
            if (out > from + count && thresholds_[out - 1] == t) return;
            double value;
            if (!keep_uniform && uniform_value(level(k - 1), t, value)) return;
            thresholds_[out++] = t;
        };
        int i = 0, j = 0;
        while (i < count || j < count) {
            const double absent = i < count ? thresholds_[from + i] : 0;
            const double present = j < count ? thresholds_[from + j] - v : 0;
            if (j == count || (i < count && absent <= present)) {
                put(absent);
                ++i;
            } else {
                put(present);
                ++j;
            }
        }
        starts_[index(k - 1) + 1] = out;
        return true;
    }

    void evaluate_frontier(int k) noexcept {
        for (int i = start(k); i < start(k) + size(k); ++i) {
            const double t = thresholds_[i];
            values_[i] = k == lowest_ ? table_.value_at(t) : walk_above_table(k, t, p_, w_, table_);
        }
    }

    // The value one count below at t, where t is in T_(k-1) or uniform; the
    // cursor only moves up.
    double below(int k, double t, int& cursor) const noexcept {
        const int end = start(k - 1) + size(k - 1);
        while (cursor < end && thresholds_[cursor] < t) ++cursor;
        if (cursor < end && thresholds_[cursor] == t) return values_[cursor];
        double value = 0;
        const bool uniform = uniform_value(level(k - 1), t, value);
        assert(uniform);
        static_cast<void>(uniform);
        return value;
    }

    void evaluate_count(int k) noexcept {
        const double q = p_[k - 1], v = w_[k - 1];
        int absent = start(k - 1), present = start(k - 1);
        for (int i = start(k); i < start(k) + size(k); ++i) {
            const double t = thresholds_[i];
            const double a = below(k, t, absent);
            values_[i] = combine(q, a, below(k, t - v, present));
        }
    }

    int n_;
    const double* p_;
    const double* w_;
    const StepTable& table_;
    int lowest_;
    UniformLevel* levels_;  // counts lowest_ .. n_
    int* starts_;           // n_ - lowest_ + 2 of them
    double* thresholds_;
    double* values_;
};

}  // namespace

double evaluate_over_reachable_thresholds(int n, double x, const double* p, const double* w,
                                          const StepTable& table) noexcept {
    assert(n > table.count() && n - table.count() <= kWalkMostLevels && !std::isnan(x));
    const int depth = n - table.count();
    auto* const levels = static_cast<UniformLevel*>(
        TARNWICK_STACK_ALLOCATE(static_cast<std::size_t>(depth + 1) * sizeof(UniformLevel)));
    auto* const starts = static_cast<int*>(TARNWICK_STACK_ALLOCATE(static_cast<std::size_t>(depth + 2) * sizeof(int)));
    constexpr std::size_t kBytes = static_cast<std::size_t>(kReachableMostThresholds) * sizeof(double);
    auto* const thresholds = static_cast<double*>(TARNWICK_STACK_ALLOCATE(kBytes));
    auto* const values = static_cast<double*>(TARNWICK_STACK_ALLOCATE(kBytes));
    ReachableRows rows(n, x, p, w, table, levels, starts, thresholds, values);
    return rows.evaluate();
}

}  // namespace tarnwick::TARNWICK_ENGINE
