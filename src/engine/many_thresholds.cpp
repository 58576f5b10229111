#include "strict_arithmetic.h"
#include "tail.h"

#include "many_thresholds.h"

#include "arithmetic.h"
#include "engine.h"
#include "quantile.h"

namespace tarnwick::engine {

ManyOutcome evaluate_many(int n, const double* p, const double* w, std::ptrdiff_t m, const double* x,
                          double* out, const Heap&) noexcept {
    for (std::ptrdiff_t i = 0; i < m; ++i) out[i] = evaluate(n, x[i], p, w);
    return ManyOutcome::done;
}

ManyOutcome quantile_many(int n, const double* p, const double* w, std::ptrdiff_t m, const double* level,
                          double* out, const Heap&) noexcept {
    if (n < 0 || !quantile_is_defined(n, p, w)) {
        for (std::ptrdiff_t i = 0; i < m; ++i) out[i] = pinned_nan::default_nan();
        return ManyOutcome::done;
    }
    for (std::ptrdiff_t i = 0; i < m; ++i) out[i] = quantile(n, level[i], p, w);
    return ManyOutcome::done;
}

}  // namespace tarnwick::engine
