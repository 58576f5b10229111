// The reference recursion for weights w[1..n-1] all equal to one v: every
// path with j of those variables present subtracts v j times, in whatever
// order, so a subtree of count k sits at one of the thresholds
// t_0 = x, t_(j+1) = t_j - v (j <= n - k) and is keyed by j instead of its
// threshold's bits. Row by row, O(n^2) time and O(n) memory: the literal
// recursion's bits for counts far past what the hashed memo reaches.
#pragma once

#include "oracle/literal_recursion.h"

#include <cstddef>
#include <vector>

namespace tarnwick::test {

inline double equal_weights_recursion(double x, const std::vector<double>& p, const std::vector<double>& w) {
    const std::size_t n = p.size();
    std::vector<double> thresholds(n);
    thresholds[0] = x;
    for (std::size_t j = 1; j < n; ++j) thresholds[j] = written_order::subtract(thresholds[j - 1], w[n - 1]);
    std::vector<double> row(n);
    for (std::size_t j = 0; j < n; ++j) row[j] = literal_recursion(1, thresholds[j], p.data(), w.data());
    for (std::size_t k = 2; k <= n; ++k) {
        const double q = p[k - 1];
        for (std::size_t j = 0; j + k <= n; ++j) {
            row[j] = written_order::add(written_order::multiply(written_order::subtract(1, q), row[j]),
                                        written_order::multiply(q, row[j + 1]));
        }
    }
    return row[0];
}

}  // namespace tarnwick::test
