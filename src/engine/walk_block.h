// The lowest levels of the walk above a step table as blocks: the node
// Levels counts above the table evaluated from its 2^Levels lookups in the
// table, with no test and no call between. The lowest block, of
// kWalkBlockLevels levels, is a kernel of the kernel table (kernels.h).
#pragma once

#include "doubled_thresholds.h"
#include "kernels.h"
#include "step_table.h"
#include "tail.h"

namespace tarnwick::TARNWICK_ENGINE {

inline constexpr int kWalkBlockLevels = 4;

// The node of count K + Levels at threshold t, for a table of count K, with
// p and w from index K up, as the recursion evaluates it: its 2^Levels
// thresholds at the table's count in the order of doubled_thresholds.h
// (variable Levels - 1 split first), each the recursion's own; then their
// lookups, all independent; then the combinations, variable 0 first.
template <int Levels>
double walk_block(const StepTable& table, double t, const double* p, const double* w) noexcept {
    double values[1u << Levels];
    values[0] = t;
    for (int split = 0, size = 1; split < Levels; ++split, size *= 2) {
        append_present_thresholds(values, size, w[Levels - 1 - split]);
    }
    for (double& value : values) value = table.value_at(value);
    for (int level = 0, half = 1 << (Levels - 1); level < Levels; ++level, half /= 2) {
        combine_halves(values, half, p[level]);
    }
    return values[0];
}

}  // namespace tarnwick::TARNWICK_ENGINE
