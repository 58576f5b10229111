// Rows over the thresholds the root reaches give the recursion's bits above
// a table of any count, whether their sets reach the table or stop where
// they keep doubling and walk from there.
#include "engine/reachable_rows.h"
#include "engine/step_table.h"
#include "oracle/literal_recursion.h"
#include "oracle/memoised_recursion.h"
#include "oracle/random_cases.h"
#include "support/same_bits.h"
#include "support/thread_with_stack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace tarnwick::test {
namespace {

// On a thread of its own: the sets take 2 MiB of stack, more than a Windows
// main thread has.
double over_reachable_thresholds(const Case& c, int table_count) {
    double value = 0;
    const bool ran = run_with_stack(8u << 20, [&] {
        engine::StoredStepTable<engine::kStepTableCapacity> stored;
        engine::StepTable& table = stored.table;
        table.build(table_count, c.p.data(), c.w.data(), engine::ReachableThresholds(c.n, c.x, c.w.data()));
        value = engine::evaluate_over_reachable_thresholds(c.n, c.x, c.p.data(), c.w.data(), table);
    });
    EXPECT_TRUE(ran);
    return value;
}

TEST(ReachableRows, MatchTheLiteralRecursionAboveTablesOfEveryCount) {
    CaseGenerator generator(101);
    for (int i = 0; i < 600; ++i) {
        const Case c = with_finite_weights_and_threshold(generator.next(16));
        if (c.n == 1) continue;
        const int count = 1 + static_cast<int>(static_cast<unsigned>(i) % static_cast<unsigned>(c.n - 1));
        EXPECT_TRUE(same_bits(over_reachable_thresholds(c, count), literal_recursion(c.n, c.x, c.p.data(), c.w.data())))
            << "table count " << count << "\n" << describe(c);
    }
}

// Distinct real weights below, whose sets double and are walked, and weights
// 1 above, whose thresholds recur along more paths than a walk's cache
// holds; and the same with 0.1 above, whose thresholds round.
TEST(ReachableRows, MatchTheMemoisedRecursionWhereThresholdsRecur) {
    for (const double above : {1.0, 0.1}) {
        std::mt19937_64 rng(102);
        Case c = real_weights_case(14, rng, 0.5, 3);
        for (int i = 0; i < 50; ++i) {
            c.p.push_back(std::uniform_real_distribution<double>(0, 1)(rng));
            c.w.push_back(above);
        }
        c.n = static_cast<int>(c.p.size());
        c.x = 12.25 + 25 * above;
        EXPECT_TRUE(same_bits(over_reachable_thresholds(c, 8), MemoisedRecursion(c.p, c.w)(c.x)))
            << "weights " << above << " above\n" << describe(c);
    }
}

}  // namespace
}  // namespace tarnwick::test
