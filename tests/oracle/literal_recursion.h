// The reference every result is held to: the recursion exactly as documented,
// scratch copies and all. Deliberately naive; it is the definition of the bits.
#pragma once

#if defined(_WIN32)
#include <malloc.h>
#else
#include <alloca.h>
#endif

namespace tarnwick::test {

inline double literal_recursion(int n, double x, const double* p, const double* w) {
    if (n == 1) {
        if (x < 0) return 0;
        if (x >= w[0]) return 1;
        return 1 - p[0];
    }
    const double q = p[n - 1];
    const double v = w[n - 1];
    const auto count = static_cast<unsigned>(n - 1);
    auto* p_copy = static_cast<double*>(alloca(count * sizeof(double)));
    auto* w_copy = static_cast<double*>(alloca(count * sizeof(double)));
    for (unsigned i = 0; i < count; ++i) {
        p_copy[i] = p[i];
        w_copy[i] = w[i];
    }
    const double a = literal_recursion(n - 1, x, p_copy, w_copy);
    const double b = literal_recursion(n - 1, x - v, p_copy, w_copy);
    const double absent = (1 - q) * a;
    const double present = q * b;
    return absent + present;
}

}  // namespace tarnwick::test
