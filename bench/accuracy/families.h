// The inputs of the accuracy sweep: families of cases that stress the
// recursion's rounding in different ways, each case drawn from its own seed
// (family, index), so that any case can be regenerated alone and every
// platform draws the same arrays.
#pragma once

#include "oracle/random_cases.h"

#include <vector>

namespace tarnwick::accuracy {

using test::Case;

struct Family {
    const char* name;
    const char* description;
    // Every p[i] in [0, 1], where the error bound holds; a family outside
    // shows what happens without it.
    bool probabilities_in_unit_interval;
    Case (*draw)(unsigned index);
};

const std::vector<Family>& families();

}  // namespace tarnwick::accuracy
