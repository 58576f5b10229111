// The levels above a step table, node by node: each node is first tested
// for a uniform subtree (uniform_subtrees.h), then looked up among the
// subtrees already evaluated (repeat_cache.h), and only then split into its
// two children, combined as the recursion combines them. The lowest levels
// are blocks of lookups in the table (walk_block.h).
#pragma once

#include "noinline.h"
#include "step_table.h"
#include "tail.h"
#include "walk_block.h"

namespace tarnwick::TARNWICK_ENGINE {

// The deepest walk: one frame and one uniform level per level, within
// 2 MiB of stack beside the rest of a call (README states the rates).
inline constexpr int kWalkMostLevels = 1 << 13;

// The repeat cache grows with the walk's depth up to this many two-way
// sets (2^12 entries, 96 KiB).
inline constexpr unsigned kMaxRepeatSets = 1u << 11;

// Needs finite weights, x not NaN, table.count() < n <= table.count() +
// kWalkMostLevels, and a table exact at
// every threshold the root (n, x) reaches at the table's count. Its stack:
// the cache, and per level above the table one uniform level (56 bytes) and
// one frame of the walk.
TARNWICK_NOINLINE double walk_above_table(int n, double x, const double* p, const double* w,
                                          const StepTable& table) noexcept;

// The same with the lowest blocks' kernel chosen, for tests (one this CPU
// runs).
TARNWICK_NOINLINE double walk_above_table_with(InstructionSet kernel, int n, double x, const double* p, const double* w,
                                               const StepTable& table) noexcept;

// The numbers of nodes at counts `lower` and `upper` that are not uniform
// subtrees, of those a walk from the root (n, x) meets, estimated for
// 1 <= lower < upper < n: the mean over a few pseudo-random paths down from
// the root of the product of the non-uniform children met on the way (an
// unbiased estimate of each count), in O(n) a path. It chooses between
// tables and changes no bit. Needs finite weights and x not NaN.
struct NodesMet {
    double lower, upper;
};
TARNWICK_NOINLINE NodesMet estimated_nodes_met(int n, double x, const double* p, const double* w, int lower,
                                               int upper) noexcept;

}  // namespace tarnwick::TARNWICK_ENGINE
