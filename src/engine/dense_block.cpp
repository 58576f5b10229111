#include "strict_arithmetic.h"

#include "dense_block.h"

#include "arithmetic.h"
#include "doubled_thresholds.h"
#include "kernels.h"

// The block of a subtree of count m keeps its leaves in the order of
// doubled_thresholds.h, over variables m-1 down to 1: each leaf's threshold
// is the recursion's own, and combining the halves back up, variable 1
// first, is the recursion's node at every level. The scalar block forms
// variable 1's present thresholds inside the leaf pairs rather than storing
// them.
//
// The wide kernels (dense_block_lanes.inc) keep the block's top 2 or 3
// variables in the lanes, in the same order.

namespace tarnwick::engine {

namespace {

// Variables 1 and 0 at once.
void combine_leaf_pairs(double* a, int size, const double* p, const double* w) noexcept {
    for (int i = 0; i < size; ++i) a[i] = combine(p[1], leaf(a[i], p[0], w[0]), leaf(a[i] - w[1], p[0], w[0]));
}

// The recursion above the block, reading the caller's arrays.
double descend(const KernelTable& kernels, int k, double t, const double* p, const double* w) noexcept {
    if (k <= kBlockLevels) return kernels.dense_block(k, t, p, w);
    const double absent = descend(kernels, k - 1, t, p, w);
    const double present = descend(kernels, k - 1, t - w[k - 1], p, w);
    return combine(p[k - 1], absent, present);
}

}  // namespace

double scalar_dense_block(int levels, double t, const double* p, const double* w) noexcept {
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

double enumerate_densely_with(const KernelTable& kernels, int k, double t, const double* p,
                              const double* w) noexcept {
    return descend(kernels, k, t, p, w);
}

double enumerate_densely(int k, double t, const double* p, const double* w) noexcept {
    return descend(kernels(), k, t, p, w);
}

}  // namespace tarnwick::engine
