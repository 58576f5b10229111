// Subtrees whose leaves all take one value.
//
// A leaf takes one of three values, by its threshold's class (arithmetic.h).
// In a count-k subtree each leaf threshold is a chain of rounded
// subtractions from the subtree's threshold t, and rounded subtraction is
// monotone in its first operand (see rounded_subtraction.h). So, by a
// greedy argument, the least leaf threshold is reached by the path that
// subtracts exactly the positive weights among w[1..k-1] and the largest by
// the path that subtracts exactly the negative ones; both are monotone
// functions of t, and comparing them with 0 and w[0] decides whether every
// leaf falls in one class. If so, every node at one depth has two equal
// children, hence one value, and the subtree's value is the chain
// c_1 = c, c_j = (1 - q_j)*c_{j-1} + q_j*c_{j-1}, rounded as the recursion
// rounds it (it drifts from c when q is outside [0, 1] or not exact).
//
// Valid for finite weights w[1..k-1] and a threshold that is not NaN.
#pragma once

#include "arithmetic.h"
#include "rounded_subtraction.h"
#include "tail.h"

namespace tarnwick::TARNWICK_ENGINE {

struct UniformLevel {
    // For count k: every leaf is below 0 when t < all_below, at or above
    // max(0, w[0]) when t >= all_above, and in [0, w[0]) when
    // middle_from <= t < middle_below (an empty range unless w[0] > 0).
    double all_below, all_above, middle_from, middle_below;
    // The value of a count-k subtree whose leaves are all below, all in the
    // middle, all at the top.
    double below, middle, top;
};

// The leaf itself, count 1.
inline UniformLevel leaf_level(double p0, double w0) noexcept {
    return {0.0, top_class_start(w0), 0.0, w0, kLeafBelow, leaf_middle(p0), kLeafTop};
}

inline double chain_step(double c, double q) noexcept { return combine(q, c, c); }

// Count k + 1 from count k, the new top variable having probability q and
// finite weight v: the extreme paths subtract v only when it lowers (v > 0)
// or raises (v < 0) the threshold, so each bound is the previous one pulled
// back through fl(t - v) or left as it is.
inline UniformLevel next_level(const UniformLevel& level, double q, double v) noexcept {
    const auto through_positive = [v](double bound) { return v > 0 ? least_minuend(bound, v) : bound; };
    const auto through_negative = [v](double bound) { return v < 0 ? least_minuend(bound, v) : bound; };
    return {through_negative(level.all_below), through_positive(level.all_above),
            through_positive(level.middle_from), through_negative(level.middle_below),
            chain_step(level.below, q),          chain_step(level.middle, q),
            chain_step(level.top, q)};
}

// The uniform levels of counts from..n, at levels[k - from].
inline void fill_uniform_levels(int n, const double* p, const double* w, int from, UniformLevel* levels) noexcept {
    UniformLevel level = leaf_level(p[0], w[0]);
    for (int k = 1; k <= n; ++k) {
        if (k > 1) level = next_level(level, p[k - 1], w[k - 1]);
        if (k >= from) levels[k - from] = level;
    }
}

// The subtree's value when all its leaves share one class.
inline bool uniform_value(const UniformLevel& level, double t, double& value) noexcept {
    if (t < level.all_below) value = level.below;
    else if (t >= level.all_above) value = level.top;
    else if (t >= level.middle_from && t < level.middle_below) value = level.middle;
    else return false;
    return true;
}

}  // namespace tarnwick::TARNWICK_ENGINE
