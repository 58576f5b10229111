#include "strict_arithmetic.h"

#include "dense_block.h"

#include "cpu_features.h"
#include "recursion.h"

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
// a[i] = (1 - q)*a[i] + q*a[i + half] is the recursion's node, operands in
// its order. The kernels keep that layout with one lane per subtree, so
// every step is a whole vector.

namespace tarnwick::engine {

namespace {

constexpr int kMaxLanes = 8;

// Variable 0 alone takes one of three values, 0, 1 or 1 - p[0], so x times
// it is one of x*0, x*1 or x*(1 - p[0]): computing those once per block gives
// the bits the recursion computes at each leaf.
struct LeafProducts {
    double below, reached, between;
};

LeafProducts leaf_products(double factor, double between) noexcept {
    return {factor * 0.0, factor * 1.0, factor * between};
}

// The leaf's ordered tests, which a NaN threshold or weight fails.
double times_leaf(const LeafProducts& x, double t, double w0) noexcept {
    if (t < 0) return x.below;
    if (t >= w0) return x.reached;
    return x.between;
}

void append_present_thresholds(double* a, int size, double v) noexcept {
    for (int i = 0; i < size; ++i) a[size + i] = a[i] - v;
}

void combine_halves(double* a, int half, double q) noexcept {
    const double absent_factor = 1 - q;
    for (int i = 0; i < half; ++i) {
        const double absent = absent_factor * a[i];
        const double present = q * a[half + i];
        a[i] = absent + present;
    }
}

// Variables 1 and 0 at once: the threshold of variable 1's present branch
// is formed here, and variable 1's products are those of its leaves.
void combine_leaf_pairs(double* a, int size, const double* p, const double* w) noexcept {
    const double q = p[1];
    const double v = w[1];
    const double w0 = w[0];
    const LeafProducts absent = leaf_products(1 - q, 1 - p[0]);
    const LeafProducts present = leaf_products(q, 1 - p[0]);
    for (int i = 0; i < size; ++i) a[i] = times_leaf(absent, a[i], w0) + times_leaf(present, a[i] - v, w0);
}

void evaluate_one_lane(double* values, int count, const double* p, const double* w) noexcept {
    if (count == 1) {
        values[0] = leaf(values[0], p[0], w[0]);
        return;
    }
    double a[kBlockScratch];
    a[0] = values[0];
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

// The block's top lane_levels variables spread t over the lanes by the same
// doubling, and are combined back once the kernel has evaluated the lanes.
// A block too small to fill the lanes runs on the scalar kernel.
double evaluate_block(const BlockKernel& kernel, int levels, double t, const double* p,
                      const double* w) noexcept {
    const BlockKernel& fitting = levels - kernel.lane_levels >= 2 ? kernel : kScalarBlockKernel;
    const int count = levels - fitting.lane_levels;
    double lanes[kMaxLanes];
    lanes[0] = t;
    int size = 1;
    for (int j = levels - 1; j >= count; --j, size *= 2) append_present_thresholds(lanes, size, w[j]);
    fitting.evaluate_lanes(lanes, count, p, w);
    for (int j = count; j < levels; ++j) {
        size /= 2;
        combine_halves(lanes, size, p[j]);
    }
    return lanes[0];
}

// The recursion above the block, reading the caller's arrays.
double descend(const BlockKernel& kernel, int k, double t, const double* p, const double* w) noexcept {
    if (k <= kBlockLevels) return evaluate_block(kernel, k, t, p, w);
    const double q = p[k - 1];
    const double absent = descend(kernel, k - 1, t, p, w);
    const double present = descend(kernel, k - 1, t - w[k - 1], p, w);
    return (1 - q) * absent + q * present;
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
