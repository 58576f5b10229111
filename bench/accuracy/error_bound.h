// How far a double lies from an exact value, and the bound the recursion's
// rounding obeys when every p[i] lies in [0, 1].
//
// Let u = 2^-53, gamma_m = m*u / (1 - m*u), and let E be the recursion's
// tree evaluated exactly with the same leaf classes (exact_tree.h). Then the
// computed value r satisfies
//     |r - E| <= gamma_m * E + n * 2^-1074,   m = 2(n - 1) + c,
// where c counts the i in 0..n-1 for which 1 - p[i] is not a double.
//
// Proof sketch. Each operation is exact or rounds its exact result z to
// z(1 + d) with |d| <= u, except a product that lands below 2^-1022, which
// is off by at most 2^-1075 instead (a sum or difference that lands there is
// exact). Suppose no product underflows. A leaf is 0, 1 or fl(1 - p0) =
// (1 - p0)(1 + d0), with d0 = 0 when 1 - p0 is a double (p0 in [1/2, 1] by
// Sterbenz's lemma, or p0 on the grid 2^-53). At a node with q in [0, 1],
// both children carry factors (1 + theta), |theta| <= gamma_j, by induction
// with the same j for the whole level; the absent term then picks up the
// roundings of 1 - q (when inexact), of its product and of the sum, the
// present term those of its product and of the sum. Products of j factors
// (1 + d) are 1 + theta_j with |theta_j| <= gamma_j (Higham, Accuracy and
// Stability, Lemma 3.1 and 3.3). Both terms are non-negative, since q,
// 1 - q and the children are, so their sum has relative error at most the
// larger of theirs: j grows by 2 plus one if 1 - q rounds, and from j = c0
// at the leaves reaches 2(n - 1) + c at the root. An underflowing product
// adds at most 2^-1075 in absolute terms; each level passes an earlier such
// error on multiplied by (1 - q)(1 + d)^2 + q(1 + d) <= (1 + u)^2 and then by
// (1 + d) for the sum, and adds at most 2 * 2^-1075 (1 + u) of its own, so
// after n - 1 levels at most (n - 1)(1 + u)^(3n) 2^-1074 <= n 2^-1074 for
// n < 2^25. Without the sign condition none of this holds: with p outside
// [0, 1] the two terms can cancel and the relative error is unbounded.
//
// The upper tail's tree (leaves 1 below 0, p0 in the middle, 0 at the top)
// has the same nodes, and the proof goes through word for word: its leaves
// are non-negative for p0 in [0, 1] and exact (p0 is taken as it is, no
// 1 - p0 is formed), so j starts at 0 and m = 2(n - 1) + c', where c'
// counts only the i in 1..n-1 with 1 - p[i] not a double. Nothing in it
// asks for w[0] >= 0: that is what makes the tree P(S > x) rather than
// the tree of a step at 0, not what bounds its rounding.
#pragma once

#include <gmpxx.h>

namespace tarnwick::accuracy {

// |value - exact| in units in the last place of exact: the spacing of the
// doubles in the binade of |exact|, 2^-1074 below 2^-1022. 0 when both are
// 0, infinity for a NaN value or a nonzero value against 0.
double ulps_from(double value, const mpq_class& exact);

// |value - exact| / |exact|, or 0 when both are 0.
double relative_error(double value, const mpq_class& exact);

enum class Tail { lower, upper };

// m = 2(n - 1) + (the count of i with 1 - p[i] not a double), i from 0 for
// the lower tail, whose leaf forms 1 - p[0], and from 1 for the upper.
int rounding_count(Tail tail, int n, const double* p);

// Whether |value - exact| <= gamma_m * |exact| + n * 2^-1074, decided in
// rational arithmetic: the bound above (exact >= 0 for p in [0, 1]), and
// as a relative error check for any exact value.
bool within_bound(double value, const mpq_class& exact, int n, int m);

// gamma_m * 2^53 = m / (1 - m*u): the bound in ulps of a value in [1/2, 1),
// and an upper bound on it in ulps of any normal value.
double bound_in_ulps(int m);

}  // namespace tarnwick::accuracy
