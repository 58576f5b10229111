// The library's whole dynamic interface: two C entries, nothing else.
#include "tarnwick.h"

#include "../engine/engine.h"
#include "fp_environment.h"

#if defined(_WIN32)
#define TARNWICK_EXPORT  // exported by name and ordinal through tarnwick.def
#else
#define TARNWICK_EXPORT __attribute__((visibility("default")))
#endif

namespace {

double evaluate_in_default_environment(int n, double x, const double* p, const double* w) noexcept {
    const tarnwick::boundary::DefaultFpEnvironment environment;
    return tarnwick::engine::evaluate(n, x, p, w);
}

}  // namespace

// Both entries reach the engine directly rather than cdf calling subr: an
// exported subr can be interposed by a same-named symbol of the host.
extern "C" TARNWICK_EXPORT double TARNWICK_CALL subr(int n, double x, const double* p,
                                                     const double* w) noexcept {
    return evaluate_in_default_environment(n, x, p, w);
}

extern "C" TARNWICK_EXPORT void TARNWICK_CALL cdf(const int* n, const double* x, const double* p,
                                                  const double* w, double* out) noexcept {
    const double result = evaluate_in_default_environment(*n, *x, p, w);
    *out = result;  // only after the evaluation: out may alias p or w
}
