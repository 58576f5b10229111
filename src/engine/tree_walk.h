// The levels above a step table, node by node: each node is first tested
// for a uniform subtree (uniform_subtrees.h), then looked up among the
// subtrees already evaluated (repeat_cache.h), and only then split into its
// two children, combined as the recursion combines them. At the table's
// count a node is one lookup.
#pragma once

#include "step_table.h"

namespace tarnwick::engine {

// Levels above the table a walk can hold.
inline constexpr int kMaxWalkLevels = 64;

// Needs finite weights, x not NaN, and 0 < n - table.count() <= kMaxWalkLevels.
double walk_above_table(int n, double x, const double* p, const double* w, const StepTable& table) noexcept;

}  // namespace tarnwick::engine
