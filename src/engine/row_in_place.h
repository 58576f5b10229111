// One count up of a lattice row, in place: every value replaced by the
// recursion's node over itself (the absent child) and the value `distance`
// points lower or higher (the present child), all operands read before any
// of them is overwritten. The kernels are those of the kernel table
// (kernels.h).
#pragma once

#include "tail.h"

#include <cstddef>

namespace tarnwick::TARNWICK_ENGINE {

// What a row's operands may be. With q and every operand in [0, 1], both
// products lie in [0, 1] and their sum in [0, 2]: finite, so never NaN, and
// the kernels skip their test for the NaN rule. Every value of the
// recursion is in [0, 1] where every p is (certain_variables.h).
enum class RowValues { any, unit_interval };

// top[-i] = combine(q, top[-i], top[-i - distance]) for i in [0, count), with
// distance >= 0: from the top down, so the lower operand is still old.
void combine_downward_in_place(RowValues values, double q, double* top, std::ptrdiff_t count,
                               std::ptrdiff_t distance) noexcept;

// bottom[i] = combine(q, bottom[i], bottom[i + distance]) for i in [0, count),
// with distance >= 0: from the bottom up.
void combine_upward_in_place(RowValues values, double q, double* bottom, std::ptrdiff_t count,
                             std::ptrdiff_t distance) noexcept;

}  // namespace tarnwick::TARNWICK_ENGINE
