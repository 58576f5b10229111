// Dense enumeration: every leaf of the recursion evaluated, with no shortcut,
// the lowest levels as one block of compare-and-select and vector arithmetic.
#pragma once

#include "tail.h"

namespace tarnwick::TARNWICK_ENGINE {

struct KernelTable;

// Up to this many variables every leaf costs less than looking for a
// shortcut (the dispatcher's and the companion's).
inline constexpr int kDenseWithoutLooking = 10;

// Value of the count-k subtree with threshold t over p[0..k-1], w[0..k-1],
// k >= 1: the recursion's exact bits for every input.
double enumerate_densely(int k, double t, const double* p, const double* w) noexcept;

// The same with the blocks of one kernel table, for tests and benchmarks.
double enumerate_densely_with(const KernelTable& kernels, int k, double t, const double* p,
                              const double* w) noexcept;

// The lowest kBlockLevels levels of a subtree are one block of
// 2^(kBlockLevels - 1) leaves (KernelTable::dense_block); above it the
// recursion runs frame by frame. The block's scratch is kBlockScratch
// doubles on the stack.
constexpr int kBlockLevels = 11;
constexpr int kBlockScratch = 1 << (kBlockLevels - 2);

}  // namespace tarnwick::TARNWICK_ENGINE
