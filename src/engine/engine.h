// The evaluation engine behind both exports. Everything here assumes the
// caller has already put the thread in the default floating-point environment
// (see boundary/fp_environment.h).
#pragma once

#include "noinline.h"
#include "tail.h"

namespace tarnwick::TARNWICK_ENGINE {

// The result of the recursion for count n, threshold x, over p[0..n-1] and
// w[0..n-1]; counts below 1 as documented in tarnwick.h.
TARNWICK_NOINLINE double evaluate(int n, double x, const double* p, const double* w) noexcept;

}  // namespace tarnwick::TARNWICK_ENGINE
