#include "strict_arithmetic.h"
#include "tail.h"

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

namespace tarnwick::TARNWICK_ENGINE {

namespace {

// Variables 1 and 0 at once.
void combine_leaf_pairs(double* a, int size, const double* p, const double* w) noexcept {
    for (int i = 0; i < size; ++i) a[i] = combine(p[1], leaf(a[i], p[0], w[0]), leaf(a[i] - w[1], p[0], w[0]));
}

// The recursion above the block, reading the caller's arrays, evaluated up
// the path on which every variable above the block is absent: the block of
// count B = min(k, kBlockLevels) at t, then for j = B + 1 .. k
//   V_j(t) = combine(p[j-1], V_{j-1}(t), V_{j-1}(t - w[j-1])),
// the present child evaluated the same way. Each node is the recursion's
// own node on the recursion's own operands, only visited in another order,
// which changes no bit. A present child of count c nests a frame only once
// V_c(t), 2^(c - B) blocks, is done; so d frames deep, with counts
// c_1 > c_2 > ... > c_d >= B, it has evaluated at least 2^(c_2 - B) >=
// 2^(d - 2) blocks: the stack grows with the logarithm of the work done,
// not with the count.
double descend(const KernelTable& kernels, int k, double t, const double* p, const double* w) noexcept {
    if (k <= kBlockLevels) return kernels.dense_block(k, t, p, w);
    double value = kernels.dense_block(kBlockLevels, t, p, w);
    for (int j = kBlockLevels + 1; j <= k; ++j) {
        value = combine(p[j - 1], value, descend(kernels, j - 1, t - w[j - 1], p, w));
    }
    return value;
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

}  // namespace tarnwick::TARNWICK_ENGINE
