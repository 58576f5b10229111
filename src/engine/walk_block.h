// The lowest levels of the walk above a step table as one block: the node
// kWalkBlockLevels counts above the table evaluated from its
// 2^kWalkBlockLevels lookups in the table, with no test and no call between.
#pragma once

#include "step_table.h"

namespace tarnwick::engine {

inline constexpr int kWalkBlockLevels = 4;

// The kernels, for tests: which ones this CPU runs.
enum class WalkKernel { scalar, avx2 };
bool walk_kernel_supported(WalkKernel kernel) noexcept;

// The block on four lanes of AVX2, defined where the build targets x86: the
// node of count K + kWalkBlockLevels at threshold t, for a table of count K,
// with p and w from index K up. False when its arithmetic met a NaN, whose
// payload it does not pin: the scalar block then evaluates the node again.
bool avx2_walk_block(const StepTable::Layout& table, double t, const double* p, const double* w,
                     double& value) noexcept;

}  // namespace tarnwick::engine
