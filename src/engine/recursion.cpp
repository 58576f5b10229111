#include "strict_arithmetic.h"

#include "recursion.h"

namespace tarnwick::engine {

// The textbook recursion copies p[0..k-2] and w[0..k-2] at every level; the
// copies are only ever read and equal the caller's entries, so reading the
// caller's arrays instead gives the same operands and the same bits, and
// keeps the stack at one small frame per level.
double enumerate_recursively(int k, double t, const double* p, const double* w) noexcept {
    if (k == 1) return leaf(t, p[0], w[0]);
    const double absent = enumerate_recursively(k - 1, t, p, w);
    const double present = enumerate_recursively(k - 1, t - w[k - 1], p, w);
    return combine(p[k - 1], absent, present);
}

}  // namespace tarnwick::engine
