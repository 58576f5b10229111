// One count up of a lattice row, in place: every value replaced by the
// recursion's node over itself (the absent child) and the value `distance`
// points lower or higher (the present child), all operands read before any
// of them is overwritten. The kernels are those of the kernel table
// (kernels.h).
#pragma once

#include "tail.h"

namespace tarnwick::TARNWICK_ENGINE {

// What a row's operands may be. With q and every operand in [0, 1], both
// products lie in [0, 1] and their sum in [0, 2]: finite, so never NaN, and
// the kernels skip their test for the NaN rule. Every value of the
// recursion is in [0, 1] where every p is (certain_variables.h).
enum class RowValues { any, unit_interval };

// The kernel table's row entries (kernels.h), for distance >= 0:
//   combine_downward(values, q, top, count, distance):
//     top[-i] = combine(q, top[-i], top[-i - distance]) for i in [0, count),
//     from the top down, so the lower operand is still old;
//   combine_upward(values, q, bottom, count, distance):
//     bottom[i] = combine(q, bottom[i], bottom[i + distance]) for i in
//     [0, count), from the bottom up.

}  // namespace tarnwick::TARNWICK_ENGINE
