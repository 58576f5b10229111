// Subtrees at a threshold that is not finite.
//
// From -inf, +inf or NaN every subtraction lands in those three again,
// whatever the weight: NaN - v and t - NaN are NaN; -inf - v is -inf for
// finite v and for v = +inf, NaN for v = -inf; +inf - v is +inf for finite
// v and for v = -inf, NaN for v = +inf. A NaN's payload reaches only the
// leaf's comparisons, which every NaN fails alike. So a count-k subtree at
// a non-finite threshold takes one of three values, V_k(-inf), V_k(+inf)
// and V_k(NaN), and those of count k follow from those of count k - 1 by the
// recursion's own node, on the operands the recursion combines there.
//
// A finite threshold t meets them through a weight that is not finite:
// fl(t - v) is -inf for v = +inf, +inf for v = -inf and NaN for a NaN v,
// whatever t.
#pragma once

#include "arithmetic.h"
#include "tail.h"

#include <cmath>

namespace tarnwick::TARNWICK_ENGINE {

class SpecialThresholds {
public:
    enum Class { kMinusInfinity, kPlusInfinity, kNaN };

    // The leaf: -inf is below 0; +inf reaches every w0 but a NaN one.
    SpecialThresholds(double p0, double w0) noexcept
        : values_{kLeafBelow, std::isnan(w0) ? leaf_middle(p0) : kLeafTop, leaf_middle(p0)} {}

    // The class of fl(t - v), for t of class c.
    static Class minus(Class c, double v) noexcept {
        if (c == kNaN || std::isnan(v)) return kNaN;
        if (std::isfinite(v)) return c;
        const bool cancels = (c == kPlusInfinity) == (v > 0);  // inf - inf
        return cancels ? kNaN : c;
    }

    // The class of fl(t - v) for a finite t and a v that is not finite.
    static Class finite_minus(double v) noexcept {
        if (std::isnan(v)) return kNaN;
        return v > 0 ? kMinusInfinity : kPlusInfinity;
    }

    static Class of(double t) noexcept {
        if (std::isnan(t)) return kNaN;
        return t > 0 ? kPlusInfinity : kMinusInfinity;
    }

    // From count k - 1 to k, the new variable having probability q, weight v.
    void step_up(double q, double v) noexcept {
        double next[3];
        for (int c = 0; c < 3; ++c) {
            next[c] = combine(q, values_[c], values_[minus(static_cast<Class>(c), v)]);
        }
        for (int c = 0; c < 3; ++c) values_[c] = next[c];
    }

    double value(Class c) const noexcept { return values_[c]; }

private:
    double values_[3];
};

// The root at a threshold that is not finite, for any weights: O(n).
inline double value_at_threshold_not_finite(int n, double x, const double* p, const double* w) noexcept {
    SpecialThresholds values(p[0], w[0]);
    for (int k = 2; k <= n; ++k) values.step_up(p[k - 1], w[k - 1]);
    return values.value(SpecialThresholds::of(x));
}

}  // namespace tarnwick::TARNWICK_ENGINE
