// Dense enumeration: every leaf of the recursion evaluated, with no shortcut,
// the lowest levels as one block of compare-and-select and vector arithmetic.
#pragma once

namespace tarnwick::engine {

// Value of the count-k subtree with threshold t over p[0..k-1], w[0..k-1],
// k >= 1: the recursion's exact bits for every input.
double enumerate_densely(int k, double t, const double* p, const double* w) noexcept;

// The kernels, for tests and benchmarks: which ones this CPU runs, and the
// same evaluation with one forced (which must be supported).
enum class Kernel { scalar, avx2, avx512 };
bool kernel_supported(Kernel kernel) noexcept;
double enumerate_densely_with(Kernel kernel, int k, double t, const double* p, const double* w) noexcept;

// What the kernel files share with the driver in dense_block.cpp.
//
// The lowest kBlockLevels levels of a subtree are one block of
// 2^(kBlockLevels - 1) leaves; above it the recursion runs frame by frame.
// The block's scratch is kBlockScratch doubles on the stack.
constexpr int kBlockLevels = 11;
constexpr int kBlockScratch = 1 << (kBlockLevels - 2);

// The wide kernels, each in its own file and defined where the build targets
// x86: one block of `levels` levels at threshold t, its top lane-levels
// variables spread over the lanes of a vector and the rest in scratch. They
// require lane levels + 2 <= levels <= kBlockLevels, and a NaN they return
// need not have the recursion's payload (dense_block.cpp says why that is
// enough).
constexpr int kAvx2LaneLevels = 2;
constexpr int kAvx512LaneLevels = 3;
double avx2_block(int levels, double t, const double* p, const double* w) noexcept;
double avx512_block(int levels, double t, const double* p, const double* w) noexcept;

}  // namespace tarnwick::engine
