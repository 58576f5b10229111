// The recursion's value computed without rounding, twice: once with the
// leaf classes its rounded threshold subtractions give, so that the
// library's result minus it is the arithmetic error alone, and once with
// exact partial sums of the weights, which is P(S <= x) itself.
#pragma once

#include <gmpxx.h>

namespace tarnwick::accuracy {

struct ExactValues {
    // Leaves classed by the recursion's own rounded thresholds, every
    // combine ((1 - q), both products, their sum) in rational arithmetic.
    mpq_class tree;
    // Leaves classed by x minus the exact sum of the weights taken present:
    // the true P(S <= x).
    mpq_class truth;
    // The same two with the upper tail's complemented leaves 1, p0 and 0 in
    // place of 0, 1 - p0 and 1: the tree's value and the true P(S > x).
    // Every node maps its children (a, b) to (1 - q)a + qb, weights that sum
    // to 1 for any q, so complementing the leaves complements every node:
    // each is 1 minus its lower-tail counterpart, exactly.
    mpq_class upper_tree, upper_truth;
    mpz_class leaves;               // 2^(n-1), one per path of the tree
    mpz_class reclassified_leaves;  // leaves whose class the rounded threshold changed
};

// For n >= 1 and finite x and w[0..n-1]; p is taken as it is, any double
// that is a number. Nodes that two paths reach with the same rounded and the
// same exact threshold are evaluated once, so the cost is the number of
// distinct (count, threshold pair): 2^n for generic real weights, and for
// integer weights at most n times the span of the partial sums.
ExactValues exact_values(int n, double x, const double* p, const double* w);

}  // namespace tarnwick::accuracy
