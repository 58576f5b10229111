#include "strict_arithmetic.h"

#include "engine.h"
#include "recursion.h"

#include <limits>

namespace tarnwick::engine {

namespace {

// n == 0 is the empty sum S = 0: the step at zero. A NaN threshold fails both
// comparisons and propagates (quieted, as any arithmetic on it would).
double empty_sum(double x) noexcept {
    if (x < 0) return 0;
    if (x >= 0) return 1;
    return x + 0.0;
}

}  // namespace

double evaluate(int n, double x, const double* p, const double* w) noexcept {
    if (n < 0) return std::numeric_limits<double>::quiet_NaN();
    if (n == 0) return empty_sum(x);
    return enumerate_recursively(n, x, p, w);
}

}  // namespace tarnwick::engine
