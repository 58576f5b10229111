#include "strict_arithmetic.h"

#include "dense_block.h"

#include "arithmetic.h"
#include "cpu_features.h"

#include <cmath>
#include <limits>

// The block. Below a subtree of count m with threshold t, the leaf reached
// with the set S of variables 1..m-1 present has the threshold
// fl(..fl(fl(t - w[j1]) - w[j2]).. - w[jr]), j1 > j2 > .. > jr the members of
// S: one rounded subtraction per level on the way down, as in the recursion.
// Doubling builds all of them: starting from {t}, each variable j = m-1 down
// to 1 appends fl(a[i] - w[j]) after every a[i] so far, so index bit m-1-j
// says whether j is present and each threshold is the recursion's own. The
// combine then runs the levels back up, j = 1 first: at that point the
// entries whose bit for j is clear (absent, value A) form the lower half and
// their present partners (value B) the upper half, so
// a[i] = (1 - q)*a[i] + q*a[i + half] is the recursion's node.
//
// The wide kernels first spread the block's top 2 or 3 variables over the
// lanes of a vector the same way (bits of the lane index, subtractions in the
// same order), run the doubling and the combine on whole vectors, one lane
// per subtree, and combine the lanes last. They form variable 1's products
// once per block: a leaf is 0, 1 or 1 - p[0], so (1 - q)*leaf and q*leaf
// take three values each, and computing those once gives the bits the
// recursion computes at every leaf.


namespace tarnwick::engine {

namespace {

void append_present_thresholds(double* a, int size, double v) noexcept {
    for (int i = 0; i < size; ++i) a[size + i] = a[i] - v;
}

void combine_halves(double* a, int half, double q) noexcept {
    for (int i = 0; i < half; ++i) a[i] = combine(q, a[i], a[half + i]);
}

// Variables 1 and 0 at once: the threshold of variable 1's present branch is
// formed here rather than stored.
void combine_leaf_pairs(double* a, int size, const double* p, const double* w) noexcept {
    for (int i = 0; i < size; ++i) a[i] = combine(p[1], leaf(a[i], p[0], w[0]), leaf(a[i] - w[1], p[0], w[0]));
}

double scalar_block(int levels, double t, const double* p, const double* w) noexcept {
    if (levels == 1) return leaf(t, p[0], w[0]);
    double a[kBlockScratch];
    a[0] = t;
    int size = 1;
    for (int j = levels - 1; j >= 2; --j, size *= 2) append_present_thresholds(a, size, w[j]);
    combine_leaf_pairs(a, size, p, w);
    for (int j = 2; j < levels; ++j) {
        size /= 2;
        combine_halves(a, size, p[j]);
    }
    return a[0];
}

// The wide kernels use the plain operations, whose NaNs depend on operand
// order and platform; combine() pins them (arithmetic.h). No product or sum
// turns a NaN operand into a number, so a NaN anywhere in the block's combine
// reaches its value (thresholds only feed comparisons): a value that comes
// out a number never met a NaN and its bits are exact. A NaN, like a block
// too small to fill the lanes, is left to the scalar kernel.
#if defined(TARNWICK_X86)
double wide_block(Kernel kernel, int levels, double t, const double* p, const double* w) noexcept {
    if (kernel == Kernel::avx512 && levels >= kAvx512LaneLevels + 2) return avx512_block(levels, t, p, w);
    if (kernel == Kernel::avx2 && levels >= kAvx2LaneLevels + 2) return avx2_block(levels, t, p, w);
    return std::numeric_limits<double>::quiet_NaN();
}
#else
double wide_block(Kernel, int, double, const double*, const double*) noexcept {
    return std::numeric_limits<double>::quiet_NaN();
}
#endif

double evaluate_block(Kernel kernel, int levels, double t, const double* p, const double* w) noexcept {
    const double value = wide_block(kernel, levels, t, p, w);
    return std::isnan(value) ? scalar_block(levels, t, p, w) : value;
}

// The recursion above the block, reading the caller's arrays.
double descend(Kernel kernel, int k, double t, const double* p, const double* w) noexcept {
    if (k <= kBlockLevels) return evaluate_block(kernel, k, t, p, w);
    const double absent = descend(kernel, k - 1, t, p, w);
    const double present = descend(kernel, k - 1, t - w[k - 1], p, w);
    return combine(p[k - 1], absent, present);
}

Kernel fastest_kernel() noexcept {
    if (kernel_supported(Kernel::avx512)) return Kernel::avx512;
    if (kernel_supported(Kernel::avx2)) return Kernel::avx2;
    return Kernel::scalar;
}

}  // namespace

bool kernel_supported(Kernel kernel) noexcept {
    switch (kernel) {
        case Kernel::scalar: return true;
        case Kernel::avx2: return cpu_runs_avx2();
        case Kernel::avx512: return cpu_runs_avx512f();
    }
    return false;
}

double enumerate_densely_with(Kernel kernel, int k, double t, const double* p, const double* w) noexcept {
    return descend(kernel, k, t, p, w);
}

double enumerate_densely(int k, double t, const double* p, const double* w) noexcept {
    return enumerate_densely_with(fastest_kernel(), k, t, p, w);
}

}  // namespace tarnwick::engine
