// The exact lattice programme.
//
// When x and every w[1..n-1] are integer multiples of one power of two g,
// with |x|/g + sum |w[j]|/g <= 2^53 (and small enough not to overflow),
// every threshold the recursion forms is x minus a subset sum of the weights
// above it, exactly: each partial result is a multiple of g of magnitude at
// most 2^53 g, hence representable, so no subtraction rounds. Thresholds
// then live on the lattice u*g, and the recursion's value V_k(u*g) can be
// computed once per (count, lattice point), level by level from the leaves
// up, with the recursion's own formula and operands: the same bits in
// O(n * window) time. Outside the window of lattice points where a count-k
// subtree's leaves can differ, its value is a uniform chain
// (uniform_subtrees.h).
#pragma once

#include "noinline.h"

namespace tarnwick::engine {

// Lattice points held per level, in each of two rows: 3072, 24 KiB a row.
inline constexpr int kLatticeRowCapacity = 3072;

// Sets result and returns true when the inputs lie on a lattice whose
// windows fit; returns false, having set nothing, otherwise. Needs n >= 2,
// finite weights and a finite threshold.
TARNWICK_NOINLINE bool evaluate_on_lattice(int n, double x, const double* p, const double* w,
                                         double& result) noexcept;

}  // namespace tarnwick::engine
