// The narrow window gives the recursion's bits on every way through it, and
// takes exactly the calls whose needed points fit its row.
#include "engine/lattice.h"
#include "engine/lattice_coordinates.h"
#include "engine/lattice_narrow_window.h"
#include "oracle/literal_recursion.h"
#include "oracle/memoised_recursion.h"
#include "support/same_bits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace tarnwick::test {
namespace {

bool sweep_narrow_window(int n, double x, const double* p, const double* w, double& value) {
    engine::lattice::Problem problem;
    std::int64_t points = 0;
    return engine::lattice::place_on_lattice(n, x, p, w, engine::kLatticeMaxPieces, problem) &&
           engine::lattice::sweep_narrow_window(problem, value, points);
}

// Small fixtures that each take one of the sweep's ways, for weights of
// both signs (the row walked down, and up).
TEST(LatticeNarrowWindow, MatchesTheRecursionOnEveryWayThroughIt) {
    struct Narrow {
        const char* why;
        double x;
        std::vector<double> p, w;
    };
    const Narrow kCases[] = {
        {"w[0] = 0: the leaf's middle empty, the needed points across it", 2,
         {0.3, 0.6, 0.2, 0.7, 0.4}, {0, 1, 2, 1, 3}},
        {"w[0] = 0, weights below 0", -2, {0.3, 0.6, 0.2, 0.7, 0.4}, {0, -1, -2, -1, -3}},
        // p[0] = 1 makes the middle +0, p[0] = 0 makes it 1: trimmed away.
        {"the needed points move up past an empty segment, below it", 1, {1, 0.6, 0.2, 0.7, 0.4},
         {5, 1, 2, 1, 3}},
        {"the needed points move up past an empty segment, above it", 3, {0, 0.6, 0.2}, {3, 1, 2}},
        {"the needed points move down past an empty segment, below it", 1, {1, 0.6, 0.2}, {5, -1, -2}},
        {"the needed points move down past an empty segment, above it", 1, {0, 0.6, 0.2}, {4, -1, -2}},
        {"a weight 0 on an empty segment", 3, {1, 0.6, 0.2, 0.7, 0.4, 0.9}, {2, 0, 0, 1, 1, 0}},
        {"a weight 0 on an empty segment, weights below 0", 0, {1, 0.6, 0.2, 0.7, 0.4, 0.9},
         {2, 0, 0, -1, -1, 0}},
        // Certain variables move the frame the row is read in, or leave it.
        {"p exactly 1 and 0 among the rest", 4, {0.5, 1, 0.6, 0, 0.2, 1, 0.7}, {2, 3, 1, 2, 2, 1, 1}},
        {"p exactly 1 and 0, -0, weights below 0", -3, {0.5, 1, 0.6, -0.0, 0.2, 1, 0.7},
         {2, -3, -1, -2, -2, -1, -1}},
        {"certain weights of the other sign", 1, {0.5, 1, 0.6, 0, 0.2, 1}, {2, -3, 1, -2, 2, -1}},
        {"every variable above the leaf certain", 3, {0.5, 1, 0, 1}, {2, 1, 5, 2}},
        {"the needed points all below the leaf's middle", -1, {0.5, 0.6, 0.2}, {2, 1, 1}},
        {"the needed points all above it", 9, {0.5, 0.6, 0.2}, {2, 1, 1}},
    };
    for (const Narrow& c : kCases) {
        const int n = static_cast<int>(c.p.size());
        double value;
        ASSERT_TRUE(sweep_narrow_window(n, c.x, c.p.data(), c.w.data(), value)) << c.why;
        EXPECT_TRUE(same_bits(value, literal_recursion(n, c.x, c.p.data(), c.w.data()))) << c.why;
    }
}

// The row's limit, at it and one past, for weights of either sign: with
// one root the needed points at count 1 run from x down by the weights
// above the leaf (or up), whose sum is the window less one. The sweep
// reads the ends of it: at count 2 the weight a count lower, at the last
// count x. Past the limit the general sweep answers.
TEST(LatticeNarrowWindow, TakesTheCallsWhoseNeededPointsFitItsRow) {
    struct Limit {
        double top;  // the last weight, above weights half - 1 and 1: a window of half + top + 1 points
        double sign;
        bool taken;
    };
    const double half = static_cast<double>(engine::lattice::kNarrowWindowPoints / 2);
    const Limit kLimits[] = {{half - 1, 1, true}, {half, 1, false}, {half - 1, -1, true}, {half, -1, false}};
    for (const Limit& limit : kLimits) {
        const std::vector<double> p = {0.4, 0.6, 0.3, 0.55};
        const std::vector<double> w = {1, limit.sign * (half - 1), limit.sign, limit.sign * limit.top};
        double mean = 0;
        for (std::size_t i = 0; i < p.size(); ++i) mean += p[i] * w[i];
        const double x = std::floor(mean);
        const double expected = MemoisedRecursion(p, w)(x);
        double value = 0;
        EXPECT_EQ(sweep_narrow_window(4, x, p.data(), w.data(), value), limit.taken) << "top " << limit.top;
        if (limit.taken) {
            EXPECT_TRUE(same_bits(value, expected)) << "top " << limit.top << ", sign " << limit.sign;
        }
        ASSERT_TRUE(engine::evaluate_on_lattice(4, x, p.data(), w.data(), value));
        EXPECT_TRUE(same_bits(value, expected)) << "top " << limit.top << ", sign " << limit.sign;
    }
}

// What it leaves to the general sweep: a weight that is not finite,
// uncertain weights of both signs, a p outside [0, 1].
TEST(LatticeNarrowWindow, LeavesWhatItDoesNotHoldToTheGeneralSweep) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Left {
        const char* why;
        double p1, w1;
    };
    const Left kLeft[] = {
        {"an infinite weight", 0.5, kInf}, {"a weight of the other sign", 0.5, -1}, {"p above 1", 1.5, 1},
    };
    for (const Left& c : kLeft) {
        const double p[] = {0.3, c.p1, 0.6, 0.2, 0.7};
        const double w[] = {1, c.w1, 1, 2, 1};
        double value;
        EXPECT_FALSE(sweep_narrow_window(5, 2, p, w, value)) << c.why;
        ASSERT_TRUE(engine::evaluate_on_lattice(5, 2, p, w, value)) << c.why;
        EXPECT_TRUE(same_bits(value, literal_recursion(5, 2, p, w))) << c.why;
    }
}

}  // namespace
}  // namespace tarnwick::test
