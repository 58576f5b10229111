// One case of the sweep: the library's results for both tails beside the
// exact values, and whether the proved bound holds for each.
#pragma once

#include "error_bound.h"
#include "exact_tree.h"
#include "families.h"

namespace tarnwick::accuracy {

struct TailResult {
    double value;
    int roundings;  // m of the bound (error_bound.h)
    bool within_bound;
};

struct Measurement {
    TailResult lower;  // subr: P(S <= x)
    TailResult upper;  // tarnwick_sf_many: P(S > x)
    ExactValues exact;
};

Measurement measure(const Case& c);

}  // namespace tarnwick::accuracy
