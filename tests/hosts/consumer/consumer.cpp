// The same from C++: the header declares C linkage and noexcept entries.
#include <tarnwick.h>

#include <cstdio>
#include <cstring>

// noexcept does not evaluate its operand, so these null pointers are never passed to a running
// call.
static_assert(noexcept(subr(0, 0.0, nullptr, nullptr)), "subr is declared noexcept");
static_assert(noexcept(cdf(nullptr, nullptr, nullptr, nullptr, nullptr)), "cdf is declared noexcept");

int main() {
    const double p[] = {0.5, 0.25}, w[] = {1, 2};
    const int n = 2;
    const double x = 2.5;
    double by_reference;
    cdf(&n, &x, p, w, &by_reference);
    const double by_value = subr(n, x, p, w);
    // Comparing bytes tells 0.0 from -0.0, which == would not.
    if (std::memcmp(&by_reference, &by_value, sizeof by_value) != 0) {
        std::fprintf(stderr, "cdf gave %a, subr %a\n", by_reference, by_value);
        return 1;
    }
    // Only the sum 1 + 2 = 3 exceeds 2.5, so the value is 1 - 0.5 * 0.25 = 0.875.
    std::printf("%.17g\n", by_value);
    return 0;
}
