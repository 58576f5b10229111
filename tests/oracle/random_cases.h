// Seeded random inputs rich in the values where arithmetic is delicate:
// signed zeros, infinities, NaNs (quiet, signalling, with payloads),
// subnormals, 1 +- ulp, probabilities outside [0, 1], weights of either sign
// (w[0] zero or negative among them) and thresholds that land exactly on
// partial sums of the weights.
#pragma once

#include "support/bits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tarnwick::test {

struct Case {
    int n = 0;
    double x = 0;
    std::vector<double> p, w;
};

inline std::string describe(const Case& c) {
    std::string text = "n=" + std::to_string(c.n) + " x=" + hex(c.x) + "\n p={";
    for (double v : c.p) text += " " + hex(v);
    text += " }\n w={";
    for (double v : c.w) text += " " + hex(v);
    return text + " }";
}

// The generator's case for strategies that need finite weights: each weight
// that is not finite replaced by 0.5, and a NaN threshold by 1.
inline Case with_finite_weights_and_threshold(Case c) {
    for (double& v : c.w) {
        if (!std::isfinite(v)) v = 0.5;
    }
    if (std::isnan(c.x)) c.x = 1;
    return c;
}

// n variables with p ~ U(0, 1) and real weights ~ U(lowest, highest): in
// practice every subset sum distinct. x is left at 0 for the caller.
inline Case real_weights_case(int n, std::mt19937_64& rng, double lowest, double highest) {
    std::uniform_real_distribution<double> unit(0, 1), weight(lowest, highest);
    Case c;
    c.n = n;
    for (int i = 0; i < n; ++i) {
        c.p.push_back(unit(rng));
        c.w.push_back(weight(rng));
    }
    return c;
}

class CaseGenerator {
public:
    explicit CaseGenerator(std::uint64_t seed) : rng_(seed) {}

    // A count uniform in [1, max_n] and the inputs for it.
    Case next(int max_n) {
        Case c;
        c.n = 1 + static_cast<int>(below(static_cast<unsigned>(max_n)));
        for (int i = 0; i < c.n; ++i) {
            c.p.push_back(probability());
            c.w.push_back(weight());
        }
        c.x = threshold(c.w);
        return c;
    }

private:
    static constexpr double kInf = std::numeric_limits<double>::infinity();

    std::uint64_t below(std::uint64_t bound) { return rng_() % bound; }
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
    template <std::size_t N>
    double pick(const double (&values)[N]) { return values[below(N)]; }

    double probability() {
        static const double special[] = {
            0.0, -0.0, 1.0, 0.5, 0x1.fffffffffffffp-1, 0x1.0000000000001p+0, 0x1p-1074,
            0x1.8p-1060, 0x1p-1022, -0.25, 1.5, 2.0, kInf, -kInf, 1e300, -1e-300,
            from_bits(0x7ff8000000000000), from_bits(0xfff8000000000123), from_bits(0x7ff0000000000001)};
        return below(3) == 0 ? pick(special) : uniform(0, 1);
    }

    double weight() {
        static const double special[] = {
            0.0, -0.0, 1.0, 2.0, 3.0, 0.1, 0.3, -1.0, -0.5, 1e308, -1e308, 0x1p-1074, 0x1p-1040,
            kInf, -kInf, from_bits(0x7ff8000000000000), 0x1.fffffffffffffp-1};
        switch (below(5)) {
            case 0: return pick(special);
            case 1: return static_cast<double>(1 + below(5));
            case 2: return uniform(-3, 3);
            default: return uniform(0, 3);
        }
    }

    // Often exactly a sum of a random subset of the weights, summed in the
    // recursion's order, so that leaves sit on the comparison boundaries.
    double threshold(const std::vector<double>& w) {
        static const double special[] = {0.0, -0.0, kInf, -kInf, from_bits(0x7ff8000000000000),
                                         0x1p-1074, -0x1p-1074, 1.0};
        double subset_sum = 0;
        for (double v : w)
            if (below(2)) subset_sum += v;
        switch (below(4)) {
            case 0: return pick(special);
            case 1: return subset_sum;
            case 2: return std::nextafter(subset_sum, below(2) ? kInf : -kInf);
            default: return near(subset_sum);
        }
    }

    // Uniform within 2 of both 0 and s, when s is of a size a range can hold.
    double near(double s) {
        if (!(std::fabs(s) < 1e300)) s = 0;
        return uniform(std::min(0.0, s) - 2, std::max(0.0, s) + 2);
    }

    std::mt19937_64 rng_;
};

}  // namespace tarnwick::test
