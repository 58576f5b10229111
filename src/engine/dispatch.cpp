// The one place where a strategy is chosen for a call. Every strategy
// returns the recursion's bits; they differ in what they assume and in cost.
#include "strict_arithmetic.h"
#include "tail.h"

#include "engine.h"

#include "all_finite.h"
#include "arithmetic.h"
#include "dense_block.h"
#include "lattice.h"
#include "noinline.h"
#include "reachable_rows.h"
#include "special_thresholds.h"
#include "step_rows.h"
#include "step_table.h"
#include "tree_walk.h"
#include "uniform_subtrees.h"

#include <cmath>
#include <limits>

namespace tarnwick::TARNWICK_ENGINE {

namespace {

// Up to kDenseWithoutLooking (dense_block.h) variables every leaf costs
// less than looking for a shortcut; up to kDenseBeforeTables, less than
// building tables (bench/README.md has the measurements). Any value gives
// the same bits.
constexpr int kDenseBeforeTables = 18;

// Calls with up to this many variables keep within 64 KiB of stack: no
// rows grow for them past their first slots.
constexpr int kSmallCount = 24;

// The larger step table serves counts up to this one (through_step_tables).
constexpr int kLargeTableUpTo = 64;

// n == 0 is the empty sum S = 0: the step at zero, with the leaf's values
// below and at the top. A NaN threshold fails both comparisons and
// propagates (quieted, as any arithmetic on it would).
double empty_sum(double x) noexcept {
    if (x < 0) return kLeafBelow;
    if (x >= 0) return kLeafTop;
    return x + 0.0;
}

// The recursion as written for a fixed count, unrolled: up to three
// variables (four leaves) it costs less than any choice between strategies.
// A NaN threshold fails both of a leaf's comparisons whatever its payload.
template <int N>
double recursion_as_written(double x, const double* p, const double* w) noexcept {
    if constexpr (N == 1) {
        return leaf(x, p[0], w[0]);
    } else {
        return combine(p[N - 1], recursion_as_written<N - 1>(x, p, w),
                       recursion_as_written<N - 1>(x - w[N - 1], p, w));
    }
}

UniformLevel uniform_level_of(int n, const double* p, const double* w) noexcept {
    UniformLevel level;
    fill_uniform_levels(n, p, w, n, &level);
    return level;
}

// The whole tree uniform: one look at the root's extreme paths, O(n).
bool uniform_at_root(int n, double x, const double* p, const double* w, double& value) noexcept {
    return uniform_value(uniform_level_of(n, p, w), x, value);
}

// Rows on from a table of count K cost about its pieces at each count
// above, the walk about its lookups, the non-uniform nodes of count K it
// meets (`walk_lookups`, as estimated_nodes_met estimates them): in a tail
// most subtrees are uniform and the walk is the cheaper, where thresholds
// recur along many paths the rows are. Rows that keep doubling (distinct
// real weights) would cost more than any walk. Deeper than the walk goes,
// rows are the one way left that does not take a frame per level. Which
// one runs changes no bit.
bool rows_may_pay(const StepTable& table, bool walk_fits, double walk_lookups, int n) noexcept {
    if (!walk_fits) return true;
    if (table.doubling()) return false;
    return walk_lookups > static_cast<double>(table.pieces()) * (n - table.count());
}

// Rows tried where the walk would fit are kept to the slots within which
// they cost about what the walk would: a merge takes twice its row's
// pieces in slots, and rows of P pieces over L counts cost about P * L
// lookups of the walk, so kRowsSlotsPerWalkLookup * walk_lookups / L slots
// (bench/README.md), and never fewer than the table's rows start with.
// Rows that outgrow them, their pieces multiplying from count to count
// (distinct weights), are given up for the walk after at most about its
// cost. Which one runs changes no bit.
constexpr double kRowsSlotsPerWalkLookup = 4;

int rows_slots_within_the_walk(const StepTable& table, bool walk_fits, double walk_lookups, int n) noexcept {
    if (!walk_fits) return kStepRowsMaxSlots;
    const double slots = kRowsSlotsPerWalkLookup * walk_lookups / (n - table.count());
    return static_cast<int>(std::min<double>(kStepRowsMaxSlots, std::max(4.0 * table.pieces(), slots)));
}

// Where the walk's paths are many more than its cache holds, the sets of
// thresholds it would reach (reachable_rows.h) visit each distinct subtree
// once. They take 1 MiB, one of the parts of a call's stack that README
// lets grow, so calls with up to kSmallCount variables, which keep within
// 64 KiB, never use them, and calls up to kLargeTableUpTo, which otherwise
// keep within 256 KiB, only where the paths above the table meet again
// (thresholds_recur). Which one runs changes no bit.
constexpr double kWalkLookupsForReachableRows = 1 << 16;

// The subset sums of w[count..n-1] are at most prod (m_i + 1) over its
// distinct values, m_i times each: where that is 16 times fewer than the
// 2^(n - count) paths, the walk meets its thresholds again and again. For
// at most kLargeTableUpTo weights, by pairs.
bool thresholds_recur(int n, const double* w, int count) noexcept {
    double sums = 1;
    for (int i = count; i < n; ++i) {
        int before = 0, equal = 0;
        for (int j = count; j < n; ++j) {
            before += j < i && w[j] == w[i];
            equal += w[j] == w[i];
        }
        if (before == 0) sums *= equal + 1;
    }
    return sums * 16 <= power_of_two(n - count);
}

bool reachable_rows_pay(int n, const double* w, int count, double walk_lookups) noexcept {
    if (n <= kSmallCount || walk_lookups <= kWalkLookupsForReachableRows) return false;
    return n > kLargeTableUpTo || thresholds_recur(n, w, count);
}

// Tables up to the largest count that fits for this root, then step rows
// from there, or the walk above them, or the sets of thresholds it would
// reach; the table lives only in this frame.
template <int Capacity>
TARNWICK_NOINLINE double through_step_tables(int n, double x, const double* p, const double* w) noexcept {
    StoredStepTable<Capacity> stored;
    StepTable& table = stored.table;
    table.build(n, p, w, ReachableThresholds(n, x, w));
    const int count = table.count();
    if (count == n) return table.value_at(x);
    const bool walk_fits = n - count <= kWalkMostLevels;
    const double walk_lookups =
        walk_fits && count + 1 < n ? estimated_nodes_met(n, x, p, w, count, count + 1).lower : 0.0;
    const WhenDoubling doubling = walk_fits ? WhenDoubling::give_up : WhenDoubling::go_on;
    double value;
    if (n > kSmallCount && rows_may_pay(table, walk_fits, walk_lookups, n) &&
        continue_in_step_rows(n, x, p, w, table.steps(), doubling,
                              rows_slots_within_the_walk(table, walk_fits, walk_lookups, n), value)) {
        return value;
    }
    if (!walk_fits) return enumerate_densely(n, x, p, w);
    if (reachable_rows_pay(n, w, count, walk_lookups)) return evaluate_over_reachable_thresholds(n, x, p, w, table);
    return walk_above_table(n, x, p, w, table);
}

// A table of 2^11 steps (40 KiB) keeps a call with up to 24 variables within
// 64 KiB, and leaves room for a walk of 800 levels within 256 KiB. From 25
// to 64 variables a table of 2^13 steps (160 KiB) two counts higher may
// quarter the walk above it (a walk above a full table is at most 51 levels
// there), at the cost of building it. Where uniform subtrees prune the walk
// (thresholds in a tail) it would not pay for itself, so the walk's size is
// estimated first: above a table of count K the walk evaluates about four
// lowest nodes for each non-uniform node of count K + 3, and with the full
// tables at counts 11 and 13 the larger pays when the non-uniform nodes of
// count 14 exceed those of count 16 by kNodesThatPayForTheLargerTable (the
// costs per step and per lookup behind it: bench/README.md). Which table is
// built changes no bit.
constexpr double kNodesThatPayForTheLargerTable = 4000;

bool larger_table_pays(int n, double x, const double* p, const double* w) noexcept {
    if (n <= kSmallCount || n > kLargeTableUpTo) return false;
    const NodesMet met = estimated_nodes_met(n, x, p, w, 14, 16);
    return met.lower - met.upper > kNodesThatPayForTheLargerTable;
}

double through_step_tables(int n, double x, const double* p, const double* w) noexcept {
    return larger_table_pays(n, x, p, w) ? through_step_tables<kLargeStepTableCapacity>(n, x, p, w)
                                         : through_step_tables<kStepTableCapacity>(n, x, p, w);
}

// Weights that are not finite: the lattice or the rows hold the finite
// thresholds and the values at the others beside them; where neither fits,
// every leaf.
double with_weights_not_finite(int n, double x, const double* p, const double* w) noexcept {
    double value;
    if (evaluate_on_lattice(n, x, p, w, value)) return value;
    const WhenDoubling doubling = n <= kDenseBeforeTables ? WhenDoubling::give_up : WhenDoubling::go_on;
    const int slots = n <= kSmallCount ? kStepRowsFirstSlots : kStepRowsMaxSlots;
    if (evaluate_in_step_rows(n, x, p, w, doubling, slots, value)) return value;
    return enumerate_densely(n, x, p, w);
}

// A top weight larger in magnitude than all the weights below it together
// leaves at most one of the top's two subtrees non-uniform: a count-k
// subtree at threshold s has its leaf thresholds within [s - P, s - N] (P
// and N the sums of the positive and negative weights among w[1..k-1], up to
// rounding) and is uniform unless that range reaches 0 or w[0], so the
// thresholds of non-uniform ones lie in a range of width about
// sum |w[0..k-1]|, which x and x - w[n-1] cannot both be in. The top is then
// evaluated as the recursion does, and each subtree on its own: the uniform
// one in O(n), the other by whatever suits it, where one wide window would
// have been needed for both. Which side wins is only a choice of strategy;
// each value is exact either way. At most kMostSplits levels are split off,
// so that the frames stay few.
constexpr int kMostSplits = 64;

// The partial sums of magnitudes never decrease (rounding is monotone), so
// the first that reaches the top's magnitude decides, as the whole sum would.
bool top_outweighs_the_rest(int n, const double* w) noexcept {
    const double top = std::fabs(w[n - 1]);
    double rest = 0;
    for (int j = 0; j < n - 1; ++j) {
        rest += std::fabs(w[j]);
        if (rest >= top) return false;
    }
    return top > rest;
}

double choose_and_evaluate(int n, double x, const double* p, const double* w, int splits_left) noexcept;

double evaluate_subtree(int k, double t, const double* p, const double* w, const UniformLevel& level,
                        int splits_left) noexcept {
    double value;
    if (!std::isnan(t) && uniform_value(level, t, value)) return value;
    return k <= 3 ? evaluate(k, t, p, w) : choose_and_evaluate(k, t, p, w, splits_left);
}

TARNWICK_NOINLINE double split_off_the_top(int n, double x, const double* p, const double* w,
                                           int splits_left) noexcept {
    const UniformLevel level = uniform_level_of(n - 1, p, w);
    const double absent = evaluate_subtree(n - 1, x, p, w, level, splits_left - 1);
    const double present = evaluate_subtree(n - 1, x - w[n - 1], p, w, level, splits_left - 1);
    return combine(p[n - 1], absent, present);
}

// Every other count, below one included. Out of line, so that the smallest
// calls do not pay for this frame's set-up.
TARNWICK_NOINLINE double choose_and_evaluate(int n, double x, const double* p, const double* w,
                                             int splits_left) noexcept {
    if (n < 0) return std::numeric_limits<double>::quiet_NaN();
    if (n == 0) return empty_sum(x);
    if (n <= kDenseWithoutLooking) return enumerate_densely(n, x, p, w);
    if (!std::isfinite(x)) return value_at_threshold_not_finite(n, x, p, w);
    if (!all_finite(n, w)) return with_weights_not_finite(n, x, p, w);
    if (splits_left > 0 && top_outweighs_the_rest(n, w)) return split_off_the_top(n, x, p, w, splits_left);

    // O(n * window) and O(n): tried first, whatever the count.
    double value;
    if (evaluate_on_lattice(n, x, p, w, value)) return value;
    if (uniform_at_root(n, x, p, w, value)) return value;
    if (n <= kDenseBeforeTables) return enumerate_densely(n, x, p, w);
    return through_step_tables(n, x, p, w);
}

}  // namespace

double evaluate(int n, double x, const double* p, const double* w) noexcept {
    switch (n) {
        case 1: return recursion_as_written<1>(x, p, w);
        case 2: return recursion_as_written<2>(x, p, w);
        case 3: return recursion_as_written<3>(x, p, w);
        default:
            // The dense counts without choose_and_evaluate's frame.
            return n > 0 && n <= kDenseWithoutLooking ? enumerate_densely(n, x, p, w)
                                                      : choose_and_evaluate(n, x, p, w, kMostSplits);
    }
}

}  // namespace tarnwick::TARNWICK_ENGINE
