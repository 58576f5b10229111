// One case of the sweep: the library's result beside the exact values, and
// whether the proved bound holds for it.
#pragma once

#include "exact_tree.h"
#include "families.h"

namespace tarnwick::accuracy {

struct Measurement {
    double result;  // the library's subr
    ExactValues exact;
    int roundings;  // m of the bound (error_bound.h)
    bool within_bound;
};

Measurement measure(const Case& c);

}  // namespace tarnwick::accuracy
