// Step rows: the step function of every count in turn (step_function.h),
// each kept to the thresholds the root can send a subtree of that count to,
// from count 1 to the root. The general row method: it needs no lattice,
// takes any weights (those that are not finite through
// special_thresholds.h) and any depth, and costs O(n * pieces), the pieces
// being those of the widest row, on stack storage that grows with them.
#pragma once

#include "noinline.h"
#include "step_function.h"
#include "tail.h"

#include <cstddef>

namespace tarnwick::TARNWICK_ENGINE {

// Storage per breakpoint is a key and a value, 16 bytes; a call's rows take
// at most kStepRowsMaxSlots breakpoints, 4 MiB. A merge needs twice the
// breakpoints of the row it starts from, and rows that outgrow their slots
// start again in twice the slots they were found to need.
inline constexpr int kStepRowsMaxSlots = 1 << 18;
inline constexpr int kStepRowsFirstSlots = 1 << 11;

// What rows do when they keep doubling (nearly_doubled twice running): go
// on while they fit, or give up for another strategy.
enum class WhenDoubling { go_on, give_up };

// Sets result and returns true when the rows from count 1 to n fit
// `max_slots` (at most kStepRowsMaxSlots), and do not keep doubling if told
// to give up then; returns false, having set nothing, otherwise, and when a
// weight that is not finite meets a threshold interval that could overflow.
// Needs n >= 2 and a finite x.
TARNWICK_NOINLINE bool evaluate_in_step_rows(int n, double x, const double* p, const double* w,
                                             WhenDoubling doubling, int max_slots, double& result) noexcept;

// out[i] = the root's value at x[i] for every x[i] from lowest to highest
// (finite), i < m, from one sweep whose rows cover the thresholds of all
// those roots; the others are left as they are. Returns as
// evaluate_in_step_rows, having then written nothing. Needs n >= 2.
TARNWICK_NOINLINE bool evaluate_in_step_rows_at(int n, const double* p, const double* w, std::ptrdiff_t m,
                                                const double* x, double* out, double lowest, double highest,
                                                WhenDoubling doubling, int max_slots) noexcept;

// The same from a function of count K < n exact where the root (n, x)
// reaches at count K (a step table's), which is left as it is. Needs finite
// weights.
TARNWICK_NOINLINE bool continue_in_step_rows(int n, double x, const double* p, const double* w,
                                             const StepFunction& below, WhenDoubling doubling, int max_slots,
                                             double& result) noexcept;

}  // namespace tarnwick::TARNWICK_ENGINE
