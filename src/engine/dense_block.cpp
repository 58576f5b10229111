#include "strict_arithmetic.h"

#include "dense_block.h"

#include "cpu_features.h"
#include "recursion.h"

#include <cmath>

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
// a[i] = (1 - q)*a[i] + q*a[i + half] is the recursion's node. The kernels
// keep that layout with one lane per subtree, so every step is whole vectors.
//
// NaN payloads. When both operands of a product or a sum are NaN, x86 returns
// the first one, so the recursion's NaN is the one its source order puts
// first; but * and + commute, and a compiler may emit either order. node()
// pins the order down; the wide kernels do not, and are made exact by
// evaluate_block() instead.

namespace tarnwick::engine {

namespace {

constexpr int kMaxLanes = 8;

// (1 - q)*a + q*b with the recursion's NaN. If q is NaN, 1 - q is the first
// operand of the first product and that product the first of the sum, so
// the node is 1 - q. Otherwise no product has two NaN operands, and the sum's
// first operand is the absent product. a and b are results of arithmetic,
// hence quiet, so returning an operand is what the hardware would return.
double node(double q, double a, double b) noexcept {
    if (std::isnan(q)) return 1 - q;
    const double absent = (1 - q) * a;
    const double present = q * b;
    return std::isnan(absent) ? absent : absent + present;
}

void append_present_thresholds(double* a, int size, double v) noexcept {
    for (int i = 0; i < size; ++i) a[size + i] = a[i] - v;
}

void combine_halves(double* a, int half, double q) noexcept {
    for (int i = 0; i < half; ++i) a[i] = node(q, a[i], a[half + i]);
}

// Variables 1 and 0 at once: the threshold of variable 1's present branch is
// formed here rather than stored.
void combine_leaf_pairs(double* a, int size, const double* p, const double* w) noexcept {
    for (int i = 0; i < size; ++i) a[i] = node(p[1], leaf(a[i], p[0], w[0]), leaf(a[i] - w[1], p[0], w[0]));
}

void evaluate_one_lane(const double* thresholds, double* values, int count, const double* p,
                       const double* w) noexcept {
    if (count == 1) {
        values[0] = leaf(thresholds[0], p[0], w[0]);
        return;
    }
    double a[kBlockScratch];
    a[0] = thresholds[0];
    int size = 1;
    for (int j = count - 1; j >= 2; --j, size *= 2) append_present_thresholds(a, size, w[j]);
    combine_leaf_pairs(a, size, p, w);
    for (int j = 2; j < count; ++j) {
        size /= 2;
        combine_halves(a, size, p[j]);
    }
    values[0] = a[0];
}

const BlockKernel kScalarBlockKernel{0, &evaluate_one_lane};

// A wide kernel leaves the order of each product's and sum's operands to the
// compiler, which only matters when both are NaN. But no product or sum
// turns a NaN operand into a number, so a NaN anywhere in a lane's combine
// reaches the lane's value (thresholds only feed comparisons): a lane that
// comes out a number never had a NaN operand and its bits are exact. Lanes
// that come out NaN are evaluated again on the scalar kernel.
void evaluate_again_where_nan(const double* thresholds, double* values, int lanes, int count,
                              const double* p, const double* w) noexcept {
    for (int i = 0; i < lanes; ++i) {
        if (std::isnan(values[i])) evaluate_one_lane(thresholds + i, values + i, count, p, w);
    }
}

// The block's top lane_levels variables spread t over the lanes by the same
// doubling, and are combined back once the kernel has evaluated the lanes.
// A block too small to fill the lanes runs on the scalar kernel.
double evaluate_block(const BlockKernel& kernel, int levels, double t, const double* p,
                      const double* w) noexcept {
    const BlockKernel& fitting = levels - kernel.lane_levels >= 2 ? kernel : kScalarBlockKernel;
    const int count = levels - fitting.lane_levels;
    const int lanes = 1 << fitting.lane_levels;
    double thresholds[kMaxLanes];
    thresholds[0] = t;
    for (int j = levels - 1, size = 1; j >= count; --j, size *= 2) append_present_thresholds(thresholds, size, w[j]);
    double values[kMaxLanes];
    fitting.evaluate_lanes(thresholds, values, count, p, w);
    if (lanes > 1) evaluate_again_where_nan(thresholds, values, lanes, count, p, w);
    for (int j = count, size = lanes; j < levels; ++j) {
        size /= 2;
        combine_halves(values, size, p[j]);
    }
    return values[0];
}

// The recursion above the block, reading the caller's arrays.
double descend(const BlockKernel& kernel, int k, double t, const double* p, const double* w) noexcept {
    if (k <= kBlockLevels) return evaluate_block(kernel, k, t, p, w);
    const double absent = descend(kernel, k - 1, t, p, w);
    const double present = descend(kernel, k - 1, t - w[k - 1], p, w);
    return node(p[k - 1], absent, present);
}

const BlockKernel& block_kernel(Kernel kernel) noexcept {
    switch (kernel) {
#if defined(TARNWICK_X86)
        case Kernel::avx2: return kAvx2BlockKernel;
        case Kernel::avx512: return kAvx512BlockKernel;
#endif
        default: return kScalarBlockKernel;
    }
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
    return descend(block_kernel(kernel), k, t, p, w);
}

double enumerate_densely(int k, double t, const double* p, const double* w) noexcept {
    return enumerate_densely_with(fastest_kernel(), k, t, p, w);
}

}  // namespace tarnwick::engine
