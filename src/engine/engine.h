// The evaluation engine behind both exports. Everything here assumes the
// caller has already put the thread in the default floating-point environment
// (see boundary/fp_environment.h).
#pragma once

namespace tarnwick::engine {

// The result of the recursion for count n, threshold x, over p[0..n-1] and
// w[0..n-1]; counts below 1 as documented in tarnwick.h.
// Never inlined, so that no arithmetic of it can be scheduled across the
// environment switch around the call.
#if defined(_MSC_VER)
__declspec(noinline)
#else
__attribute__((noinline))
#endif
double evaluate(int n, double x, const double* p, const double* w) noexcept;

}  // namespace tarnwick::engine
