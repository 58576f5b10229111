// A subtree declared uniform really has the value the recursion gives it,
// including at thresholds one ulp either side of every bound.
#include "engine/uniform_subtrees.h"
#include "oracle/literal_recursion.h"
#include "oracle/random_cases.h"
#include "support/same_bits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tarnwick::test {
namespace {

using engine::UniformLevel;
constexpr double kInf = std::numeric_limits<double>::infinity();

// Only the weights are examined, so a case with NaN or infinite probabilities stays in the sweep.
bool finite_weights(const Case& c) {
    for (double v : c.w) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// Seventeen thresholds: x, both zeros and both infinities, then each of four bounds with its two
// neighbours. An infinite bound yields repeats, and a NaN bound yields NaNs that the caller skips.
std::vector<double> probes(const UniformLevel& level, double x) {
    std::vector<double> t = {x, 0.0, -0.0, kInf, -kInf};
    for (double bound : {level.all_below, level.all_above, level.middle_from, level.middle_below}) {
        t.push_back(bound);
        t.push_back(std::nextafter(bound, -kInf));
        t.push_back(std::nextafter(bound, kInf));
    }
    return t;
}

TEST(UniformSubtrees, UniformValueIsTheRecursionsValue) {
    CaseGenerator generator(41);
    int uniform_seen = 0;
    for (int i = 0; i < 3000; ++i) {
        const Case c = generator.next(12);
        if (!finite_weights(c)) continue;
        UniformLevel level = engine::leaf_level(c.p[0], c.w[0]);
        // At step k the level covers variables 0 to k - 1, so one case tests every prefix of its
        // arrays, not just the full count.
        for (int k = 1; k <= c.n; ++k) {
            if (k > 1) level = engine::next_level(level, c.p[static_cast<std::size_t>(k - 1)], c.w[static_cast<std::size_t>(k - 1)]);
            for (double t : probes(level, c.x)) {
                if (std::isnan(t)) continue;
                double value;
                // A false return claims nothing about this threshold, so value is not read.
                if (!engine::uniform_value(level, t, value)) continue;
                ++uniform_seen;
                ASSERT_TRUE(same_bits(value, literal_recursion(k, t, c.p.data(), c.w.data())))
                    << "k=" << k << " t=" << hex(t) << "\n" << describe(c);
            }
        }
    }
    // Thresholds that are not uniform are passed over silently, so without this count the test
    // could pass having compared nothing.
    EXPECT_GT(uniform_seen, 1000) << "the sweep hardly reached a uniform subtree";
}

}  // namespace
}  // namespace tarnwick::test
