// Walking the levels above a table, with uniform subtrees cut off and
// repeated subtrees remembered, gives the recursion's bits.
#include "engine/step_table.h"
#include "engine/tree_walk.h"
#include "oracle/literal_recursion.h"
#include "oracle/random_cases.h"
#include "support/same_bits.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarnwick::test {
namespace {

TEST(TreeWalk, MatchesTheRecursionAboveTablesOfEveryCount) {
    CaseGenerator generator(71);
    for (int i = 0; i < 3000; ++i) {
        Case c = generator.next(16);
        for (double& v : c.w) {
            if (!std::isfinite(v)) v = 0.5;
        }
        if (std::isnan(c.x)) c.x = 1;
        if (c.n == 1) continue;
        engine::StepTable table;
        table.build(1 + static_cast<int>(static_cast<unsigned>(i) % static_cast<unsigned>(c.n - 1)), c.p.data(), c.w.data(),
                    engine::ReachableThresholds(c.n, c.x, c.w.data()));
        EXPECT_TRUE(same_bits(engine::walk_above_table(c.n, c.x, c.p.data(), c.w.data(), table),
                              literal_recursion(c.n, c.x, c.p.data(), c.w.data())))
            << "table count " << table.count() << "\n" << describe(c);
    }
}

// Equal weights make every threshold recur along many paths, so nearly all
// the work is done by the repeat cache.
TEST(TreeWalk, EqualWeightsThroughTheRepeatCache) {
    for (double weight : {0.1, 0.3, 1.0 / 3}) {
        Case c;
        c.n = 20;
        for (int i = 0; i < c.n; ++i) {
            c.p.push_back(0.05 + 0.045 * i);
            c.w.push_back(weight);
        }
        c.x = 9 * weight;
        engine::StepTable table;
        table.build(3, c.p.data(), c.w.data(), engine::ReachableThresholds(c.n, c.x, c.w.data()));
        EXPECT_TRUE(same_bits(engine::walk_above_table(c.n, c.x, c.p.data(), c.w.data(), table),
                              literal_recursion(c.n, c.x, c.p.data(), c.w.data())))
            << "weight " << hex(weight);
    }
}

}  // namespace
}  // namespace tarnwick::test
