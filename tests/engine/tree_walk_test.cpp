// Walking the levels above a table, with uniform subtrees cut off and
// repeated subtrees remembered, gives the recursion's bits.
#include "engine/step_table.h"
#include "engine/tree_walk.h"
#include "oracle/literal_recursion.h"
#include "oracle/memoised_recursion.h"
#include "oracle/random_cases.h"
#include "support/instruction_sets.h"
#include "support/same_bits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace tarnwick::test {
namespace {

// Each test runs once per kernel table, for its lowest blocks.
class TreeWalk : public EveryKernelTable {
protected:
    double walk(int n, double x, const double* p, const double* w, const engine::StepTable& table) const {
        return engine::walk_above_table_with(GetParam(), n, x, p, w, table);
    }
};

// NaNs and infinities among the probabilities make the wide kernel's blocks
// give way to the scalar ones.
TEST_P(TreeWalk, MatchesTheRecursionAboveTablesOfEveryCount) {
    CaseGenerator generator(71);
    for (int i = 0; i < 3000; ++i) {
        const Case c = with_finite_weights_and_threshold(generator.next(16));
        if (c.n == 1) continue;
        engine::StoredStepTable<engine::kStepTableCapacity> stored;
        engine::StepTable& table = stored.table;
        table.build(1 + static_cast<int>(static_cast<unsigned>(i) % static_cast<unsigned>(c.n - 1)), c.p.data(), c.w.data(),
                    engine::ReachableThresholds(c.n, c.x, c.w.data()));
        EXPECT_TRUE(same_bits(walk(c.n, c.x, c.p.data(), c.w.data(), table),
                              literal_recursion(c.n, c.x, c.p.data(), c.w.data())))
            << "table count " << table.count() << "\n" << describe(c);
    }
}

// Equal weights make every threshold recur along many paths, so nearly all
// the work is done by the repeat cache.
TEST_P(TreeWalk, EqualWeightsThroughTheRepeatCache) {
    for (double weight : {0.1, 0.3, 1.0 / 3}) {
        Case c;
        c.n = 20;
        for (int i = 0; i < c.n; ++i) {
            c.p.push_back(0.05 + 0.045 * i);
            c.w.push_back(weight);
        }
        c.x = 9 * weight;
        engine::StoredStepTable<engine::kStepTableCapacity> stored;
        engine::StepTable& table = stored.table;
        table.build(3, c.p.data(), c.w.data(), engine::ReachableThresholds(c.n, c.x, c.w.data()));
        EXPECT_TRUE(same_bits(walk(c.n, c.x, c.p.data(), c.w.data(), table),
                              literal_recursion(c.n, c.x, c.p.data(), c.w.data())))
            << "weight " << hex(weight);
    }
}

// Walks 64 and 65 levels deep: a full table of
// 14 real weights, and above it weights of -10^6, each making its present
// subtree uniform, so the walk descends every level to the table.
TEST_P(TreeWalk, ReachesTheTableThroughAnyNumberOfLevels) {
    std::mt19937_64 rng(72);
    std::uniform_real_distribution<double> unit(0.05, 0.95), weight(0.5, 3);
    for (int above : {64, 65}) {
        std::vector<double> p, w;
        double total = 0;
        for (int i = 0; i < 14 + above; ++i) {
            p.push_back(unit(rng));
            w.push_back(i < 14 ? weight(rng) : -1e6);
            if (i < 14) total += w.back();
        }
        const int n = static_cast<int>(p.size());
        const double x = total / 2;
        engine::StoredStepTable<engine::kStepTableCapacity> stored;
        engine::StepTable& table = stored.table;
        table.build(n, p.data(), w.data(), engine::ReachableThresholds(n, x, w.data()));
        ASSERT_LT(table.count(), 14) << "the table fills before the weights of -10^6";
        EXPECT_TRUE(same_bits(walk(n, x, p.data(), w.data(), table), MemoisedRecursion(p, w)(x)))
            << above << " levels above the table";
    }
}

TARNWICK_FOR_EVERY_KERNEL_TABLE(TreeWalk);

// Where every node met has the same number of open (non-uniform) children,
// each path's product is the count itself, so the estimate is exact.
TEST(WalkEstimate, EstimatesTheNodesMetExactlyWhereEveryPathBranchesAlike) {
    struct Shape {
        const char* name;
        double x, weight;
        double expected_at_10, expected_at_14;  // of 20 variables
    };
    const Shape kShapes[] = {
        // Weights 1, x = 10 (with w[0] = 0.5 below): within ten levels of the
        // root both children of every node lie between 0 and their total.
        {"both children open down to count 14", 10, 1, -1, 64},
        // Weights 10, x = 0.5: the present child falls below 0 (all 0), the
        // absent one keeps 0.5, inside the leaf's middle class.
        {"one child open", 0.5, 10, 1, 1},
        {"the root uniform", 1e6, 1, 0, 0},
    };
    const int n = 20;
    for (const Shape& shape : kShapes) {
        std::vector<double> p(n, 0.5), w(n, shape.weight);
        w[0] = 0.5;
        const engine::NodesMet met = engine::estimated_nodes_met(n, shape.x, p.data(), w.data(), 10, 14);
        EXPECT_EQ(met.upper, shape.expected_at_14) << shape.name;
        if (shape.expected_at_10 >= 0) {
            EXPECT_EQ(met.lower, shape.expected_at_10) << shape.name;
        }
    }
}

}  // namespace
}  // namespace tarnwick::test
