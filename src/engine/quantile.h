// The least threshold at which the tail reaches a level: the quantile of
// the lower tail, the upper quantile of the upper (include/tarnwick_many.h
// has both definitions).
#pragma once

#include "tail.h"

namespace tarnwick::engine {

// Every p in [0, 1] and every weight finite: where the quantile is defined.
bool quantile_is_defined(int n, const double* p, const double* w) noexcept;

// The quantile at `level`, for inputs where quantile_is_defined holds; NaN
// for a level that is NaN (its own, quieted) or outside [0, 1].
double quantile(int n, double level, const double* p, const double* w) noexcept;

}  // namespace tarnwick::engine
