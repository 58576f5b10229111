// The least threshold at which the tail reaches a level: the quantile of
// the lower tail, the upper quantile of the upper (include/tarnwick_many.h
// has both definitions).
#pragma once

#include "lattice_coordinates.h"
#include "tail.h"

#include <cstddef>

namespace tarnwick::TARNWICK_ENGINE {

// Every p in [0, 1] and every weight finite: where the quantile is defined.
bool quantile_is_defined(int n, const double* p, const double* w) noexcept;

// The quantile at `level`, for inputs where quantile_is_defined holds; NaN
// for a level that is NaN (its own, quieted) or outside [0, 1].
double quantile(int n, double level, const double* p, const double* w) noexcept;

// Where every breakpoint of the tail is a point of the weights' lattice
// (quantile.cpp) and a row over the whole support may be asked of the heap:
// fills `problem` with the support's points as its roots.
bool support_on_lattice(int n, const double* p, const double* w, lattice::Problem& problem) noexcept;

// out[i] = quantile(n, level[i], p, w) for i < m, from one sweep over the
// support that support_on_lattice placed, in `slots`
// (lattice::points_for_roots(problem) of them).
void quantiles_on_lattice(const lattice::Problem& problem, double* slots, std::ptrdiff_t m, const double* level,
                          double* out) noexcept;

}  // namespace tarnwick::TARNWICK_ENGINE
