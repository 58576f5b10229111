// Rows over the thresholds the root reaches. The walk above a table visits
// subtrees node by node and remembers only as many as its cache holds;
// where thresholds recur along many paths it would visit the same subtree
// again and again. Level by level from the root down, the thresholds a
// count-k subtree is reached at form a sorted set
//   T_n = {x},   T_(k-1) = T_k together with {fl(t - w[k-1]) : t in T_k},
// kept without repeats and without the thresholds whose subtree is uniform
// (uniform_subtrees.h gives their values). Then, from the lowest set up,
// each t in T_k takes the recursion's node over the values at t and at
// fl(t - w[k-1]) one count below, found by two cursors since both run in
// increasing order: every distinct subtree once.
//
// The sets stop where they would keep doubling (distinct real weights,
// whose paths never meet again, nearly_doubled twice running) or outgrow
// their storage: the subtrees of that lowest set are walked (tree_walk.h),
// so the rows only ever take the walk's place above it.
#pragma once

#include "noinline.h"
#include "step_table.h"
#include "tail.h"

namespace tarnwick::TARNWICK_ENGINE {

// Thresholds held at most, with their values: 1 MiB.
inline constexpr int kReachableMostThresholds = 1 << 16;

// The root's value, for finite weights, x not NaN, and
// table.count() < n <= table.count() + kWalkMostLevels (tree_walk.h), with a
// table exact at every threshold the root reaches at its count.
TARNWICK_NOINLINE double evaluate_over_reachable_thresholds(int n, double x, const double* p, const double* w,
                                                            const StepTable& table) noexcept;

}  // namespace tarnwick::TARNWICK_ENGINE
