// Where the root can send a subtree: an interval holding every threshold
// the recursion forms at one count, so that a table of that count need only
// be exact there.
//
// At count k a threshold is x with some of w[k..n-1] subtracted, one
// rounding per subtraction. The exact difference lies in
// [x - P_k, x - N_k], P_k and N_k the sums of the positive and of the
// negative weights among w[k..n-1]; each rounding moves a result by at most
// u = 2^-53 of its magnitude, which stays below M(1 + u)^n with
// M = |x| + sum |w[j]|, so the rounded threshold is within
// ((1 + u)^n - 1)M <= 1.01 n u M of the exact one (n u < 2^-21). The sums
// are formed in doubles as well: a total, then one subtraction per count,
// at most 2.02 n u M astray, and forming the two ends and the margin adds
// 4 u M. A margin of 8 n u M' (M' = M as summed, within 1.01 n u of it) on
// either side covers the three, with 0x1p-1022 beside it for a margin that
// underflows. Where M' is not finite or above 2^1000 (a sum could
// overflow), every threshold is allowed.
//
// A weight that is +inf, -inf or NaN sends a finite threshold to a
// non-finite one, which a table or row of finite thresholds never holds
// (special_thresholds.h evaluates those): the finite thresholds of a count
// are reached only through paths on which such a weight is absent, so it
// counts in none of the sums.
#pragma once

#include "tail.h"

#include <cmath>
#include <limits>

namespace tarnwick::TARNWICK_ENGINE {

class ReachableThresholds {
public:
    // At count 1, for the root of count n at threshold x.
    ReachableThresholds(int n, double x, const double* w) noexcept : ReachableThresholds(n, x, x, w) {}

    // At count 1, for roots of count n at every threshold from lowest to
    // highest: the union of their intervals, the margin taken for the root
    // of largest magnitude.
    ReachableThresholds(int n, double lowest, double highest, const double* w) noexcept
        : lowest_root_(lowest), highest_root_(highest) {
        // No call into libm, whose 32-bit x86 build computes on x87.
        double magnitude = std::fabs(lowest) > std::fabs(highest) ? std::fabs(lowest) : std::fabs(highest);
        for (int j = 1; j < n; ++j) {
            if (!std::isfinite(w[j])) continue;
            magnitude += std::fabs(w[j]);
            (w[j] > 0 ? positive_above_ : negative_above_) += w[j];
        }
        if (!(magnitude <= 0x1p1000)) return;  // also NaN and infinities
        margin_ = static_cast<double>(n) * magnitude * 0x1p-50 + 0x1p-1022;
        bounded_ = true;
    }

    // Every threshold, for a table looked up anywhere.
    static ReachableThresholds everywhere() noexcept { return ReachableThresholds(); }

    // From count k to k + 1: w[k] is no longer above.
    void step_up(double weight) noexcept {
        if (std::isfinite(weight)) (weight > 0 ? positive_above_ : negative_above_) -= weight;
    }

    // Whether the interval is finite: then no subtraction of finite weights
    // from a reachable threshold overflows.
    bool bounded() const noexcept { return bounded_; }

    double lowest() const noexcept {
        return bounded_ ? lowest_root_ - positive_above_ - margin_ : -std::numeric_limits<double>::infinity();
    }
    double highest() const noexcept {
        return bounded_ ? highest_root_ - negative_above_ + margin_ : std::numeric_limits<double>::infinity();
    }

private:
    ReachableThresholds() noexcept = default;

    double lowest_root_ = 0, highest_root_ = 0;
    double positive_above_ = 0, negative_above_ = 0;
    double margin_ = 0;
    bool bounded_ = false;
};

}  // namespace tarnwick::TARNWICK_ENGINE
