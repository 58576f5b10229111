// The table holds V_K exactly: at every breakpoint, one ulp either side of
// it, and at thresholds anywhere else.
#include "engine/step_table.h"
#include "oracle/literal_recursion.h"
#include "oracle/memoised_recursion.h"
#include "oracle/random_cases.h"
#include "support/same_bits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace tarnwick::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Finite weights of every kind the generator makes, NaN and infinities
// replaced (the table is not for those).
Case with_finite_weights(Case c) {
    for (double& v : c.w) {
        if (!std::isfinite(v)) v = 1.5;
    }
    return c;
}

// Probes around the places a step can be: 0, w[0] and the thresholds the
// recursion reaches from x, each with its neighbours.
std::vector<double> probes(const Case& c, std::mt19937_64& rng) {
    std::vector<double> t = {c.x, 0.0, -0.0, c.w[0], kInf, -kInf, 1e300, -1e300};
    double running = std::isnan(c.x) ? 0 : c.x;
    for (double v : c.w) {
        running -= v;
        if (rng() % 2) t.push_back(running);
    }
    const std::size_t base = t.size();
    for (std::size_t i = 0; i < base; ++i) {
        t.push_back(std::nextafter(t[i], -kInf));
        t.push_back(std::nextafter(t[i], kInf));
    }
    return t;
}

void expect_table_matches(const engine::StepTable& table, const Case& c, double t) {
    if (std::isnan(t)) return;
    EXPECT_TRUE(same_bits(table.value_at(t), literal_recursion(table.count(), t, c.p.data(), c.w.data())))
        << "count " << table.count() << ", t=" << hex(t) << "\n" << describe(c);
}

TEST(StepTable, MatchesTheRecursionAtAndAroundEveryStep) {
    CaseGenerator generator(51);
    std::mt19937_64 rng(52);
    for (int i = 0; i < 2000; ++i) {
        const Case c = with_finite_weights(generator.next(11));
        engine::StoredStepTable<engine::kStepTableCapacity> stored;
        engine::StepTable& table = stored.table;
        table.build(c.n, c.p.data(), c.w.data(), engine::ReachableThresholds::everywhere());
        ASSERT_EQ(table.count(), c.n) << "at most 2^n steps, and 2^11 fit";
        for (double t : probes(c, rng)) expect_table_matches(table, c, t);
    }
}

// Random real weights give 2^k distinct steps: a table stops at the largest
// count that fits, the one whose doubling would not, and is exact there;
// for both capacities the engine uses (its index as wide as its keys).
template <int Capacity>
void expect_largest_count_that_fits() {
    std::mt19937_64 rng(53);
    std::uniform_real_distribution<double> weight(0, 3);
    Case c = real_weights_case(16, rng, 0, 3);
    c.x = 9.5;
    auto stored = std::make_unique<engine::StoredStepTable<Capacity>>();
    engine::StepTable& table = stored->table;
    table.build(c.n, c.p.data(), c.w.data(), engine::ReachableThresholds::everywhere());
    EXPECT_LT(table.count(), c.n);
    EXPECT_EQ(table.pieces(), 1 << table.count()) << "every subset sum distinct";
    EXPECT_LE(table.pieces(), table.capacity());
    EXPECT_GT(2 * table.pieces(), table.capacity());
    for (double t : probes(c, rng)) expect_table_matches(table, c, t);
    for (int i = 0; i < 500; ++i) expect_table_matches(table, c, weight(rng) * 6 - 1);
}

TEST(StepTable, StopsAtTheLargestCountThatFits) {
    expect_largest_count_that_fits<engine::kStepTableCapacity>();
    expect_largest_count_that_fits<engine::kLargeStepTableCapacity>();
}

// Built for a root, the table need only be exact where the root reaches:
// with x = 2.5 and weights above 1.1 at most two variables fit, and the
// table of the whole call stays small at a count whose full table would
// have 2^count steps.
TEST(StepTable, BuiltForARootHoldsOnlyWhatTheRootReaches) {
    Case c;
    c.n = 100;
    for (int i = 0; i < c.n; ++i) {
        c.p.push_back(0.5);
        c.w.push_back(1.1 + i / 64.0);
    }
    for (double x : {2.5, -0.25, 0.0, 1e300}) {
        c.x = x;
        engine::StoredStepTable<engine::kStepTableCapacity> stored;
        engine::StepTable& table = stored.table;
        table.build(c.n, c.p.data(), c.w.data(), engine::ReachableThresholds(c.n, c.x, c.w.data()));
        ASSERT_EQ(table.count(), c.n) << "x = " << hex(x);
        EXPECT_TRUE(same_bits(table.value_at(c.x), MemoisedRecursion(c.p, c.w)(c.x))) << "x = " << hex(x);
    }
}

}  // namespace
}  // namespace tarnwick::test
