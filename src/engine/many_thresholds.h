// One call's variables at many thresholds or levels.
#pragma once

#include "heap.h"
#include "noinline.h"
#include "tail.h"

#include <cstddef>

namespace tarnwick::TARNWICK_ENGINE {

// out[i] = evaluate(n, x[i], p, w) for i < m (engine.h); on no_memory
// nothing is written.
TARNWICK_NOINLINE ManyOutcome evaluate_many(int n, const double* p, const double* w, std::ptrdiff_t m,
                                            const double* x, double* out, const Heap& heap) noexcept;

// out[i] = quantile(n, level[i], p, w) (quantile.h), NaN throughout where
// the quantile is not defined.
TARNWICK_NOINLINE ManyOutcome quantile_many(int n, const double* p, const double* w, std::ptrdiff_t m,
                                            const double* level, double* out, const Heap& heap) noexcept;

}  // namespace tarnwick::TARNWICK_ENGINE
