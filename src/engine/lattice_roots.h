// Many roots on one lattice in one sweep, its row in slots the caller sizes
// once: the companion module's way to many thresholds, and to quantiles.
//
// Roots r..r' share every count's row: each reads its own points N_k(r)
// (lattice.cpp), and their union is the one range N_k = [r - C_k - P_k,
// r' - C_k - M_k], so one sweep over it leaves V_n at every root in its
// last row.
//
// The row never outgrows points_for_roots(problem) slots, so it is sized
// before the sweep and never moves. Let L_k and H_k be 0 and top_class - 1
// moved by each count's weight as the segment is (min(0, v) onto L and
// max(0, v) onto H for an uncertain variable, v onto both for a certain
// one). By induction over the counts the segment lies in [L_k, H_k], every
// piece starts at most at H_k + 1 or above the needed points (the new
// starts of a step are the old starts, those moved by v and one past the
// widened segment), so a piece written out into the segment ends by H_k;
// the points a step reads lie on the old segment, within [L_{k-1},
// H_{k-1}], inside [L_k, H_k]. Everything held is also needed one count
// lower, and N_k never widens as k grows. So at most min(|N_1|, H_n - L_n + 1)
// points are held at once: min(r' - r + 1 + P - M, top_class + P - M), with
// P and M the sums of the positive and negative coordinates of the
// uncertain weights.
#pragma once

#include "lattice_coordinates.h"
#include "lattice_row.h"
#include "tail.h"

#include <cstdint>

namespace tarnwick::TARNWICK_ENGINE::lattice {

// The widest row the companion asks of the heap, 512 MiB: wider calls go
// the single threshold's ways (bench/README.md has why this width).
inline constexpr std::int64_t kHeapRowMaxPoints = std::int64_t{1} << 26;

// The slots a sweep of problem's roots holds at most (above), at least one.
std::int64_t points_for_roots(const Problem& problem) noexcept;

// V_n at every root from problem.root to problem.last_root: afterwards
// row.value(u) is the recursion's value there. The row has at least
// points_for_roots(problem) slots; n >= 2.
void sweep_roots(const Problem& problem, Row& row) noexcept;

}  // namespace tarnwick::TARNWICK_ENGINE::lattice
