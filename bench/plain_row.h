// The recursion as a competent host would write it for integer weights: one
// row of values per count over the thresholds the root can still reach.
#pragma once

#include "scenarios.h"

namespace tarnwick::bench {

// The recursion's bits where every p[i] lies in [0, 1], every w[i] is a
// non-negative integer, x is an integer, and x and the total weight are
// below 2^53 in magnitude (so no subtraction rounds). Elsewhere it returns
// something else: the caller checks plain_row_applies first.
double plain_row(int n, double x, const double* p, const double* w);

bool plain_row_applies(const Inputs& in);

}  // namespace tarnwick::bench
