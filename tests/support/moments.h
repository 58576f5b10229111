// Total, mean and standard deviation of S = sum w[i]*B[i], for placing
// thresholds in the body or the tails of a generated case.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace tarnwick::test {

inline double total_of(const std::vector<double>& w) {
    double total = 0;
    for (double v : w) total += v;
    return total;
}

inline double mean_of(const std::vector<double>& p, const std::vector<double>& w) {
    double mean = 0;
    for (std::size_t i = 0; i < p.size(); ++i) mean += p[i] * w[i];
    return mean;
}

inline double standard_deviation_of(const std::vector<double>& p, const std::vector<double>& w) {
    double variance = 0;
    for (std::size_t i = 0; i < p.size(); ++i) variance += p[i] * (1 - p[i]) * w[i] * w[i];
    return std::sqrt(variance);
}

}  // namespace tarnwick::test
