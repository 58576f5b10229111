// Rows of step functions give the recursion's bits for any weights, at any
// count, within the slots they are given or not at all.
#include "engine/step_rows.h"
#include "engine/step_table.h"
#include "oracle/literal_recursion.h"
#include "oracle/memoised_recursion.h"
#include "oracle/random_cases.h"
#include "support/moments.h"
#include "support/same_bits.h"
#include "support/thread_with_stack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace tarnwick::test {
namespace {

using engine::WhenDoubling;

// The generator's special values, non-finite weights and probabilities
// outside [0, 1] included; a call the rows decline (a non-finite weight
// beside thresholds that could overflow) is left to other strategies.
TEST(StepRows, MatchTheLiteralRecursionOnRandomInputs) {
    CaseGenerator generator(91);
    int evaluated = 0;
    for (int i = 0; i < 4000; ++i) {
        const Case c = generator.next(14);
        if (c.n < 2 || !std::isfinite(c.x)) continue;
        double value;
        if (!engine::evaluate_in_step_rows(c.n, c.x, c.p.data(), c.w.data(), WhenDoubling::go_on,
                                           engine::kStepRowsMaxSlots, value)) {
            continue;
        }
        ++evaluated;
        EXPECT_TRUE(same_bits(value, literal_recursion(c.n, c.x, c.p.data(), c.w.data()))) << describe(c);
    }
    EXPECT_GT(evaluated, 2000);
}

// Weights k/10: thresholds round on every path, and the rows of 100
// variables outgrow their first slots. With exactly the
// slots they need they give the memoised recursion's bits; with one fewer
// they decline.
TEST(StepRows, EvaluateWithinTheSlotsTheyNeedAndDeclineWithOneLess) {
    std::mt19937_64 rng(92);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<double> p(100), w(100);
    for (std::size_t i = 0; i < p.size(); ++i) {
        p[i] = unit(rng);
        w[i] = static_cast<double>(1 + rng() % 10) / 10;
    }
    const double x = 27.55;
    const int n = static_cast<int>(p.size());
    const auto fits = [&](int slots, double& value) {
        return engine::evaluate_in_step_rows(n, x, p.data(), w.data(), WhenDoubling::go_on, slots, value);
    };
    int lo = 2, hi = engine::kStepRowsMaxSlots;  // the least that fits lies in (lo, hi]
    double value;
    ASSERT_TRUE(fits(hi, value));
    while (hi - lo > 1) {
        const int middle = lo + (hi - lo) / 2;
        (fits(middle, value) ? hi : lo) = middle;
    }
    EXPECT_GT(hi, engine::kStepRowsFirstSlots) << "the rows grew";
    ASSERT_TRUE(fits(hi, value));
    EXPECT_TRUE(same_bits(value, MemoisedRecursion(p, w)(x)));
    EXPECT_FALSE(fits(hi - 1, value));
}

// Distinct real weights double the pieces at every count: told to give up
// then, the rows decline; told to go on, they give the bits while they fit.
TEST(StepRows, GiveUpOnDoublingOnlyWhenTold) {
    std::mt19937_64 rng(93);
    Case c = real_weights_case(20, rng, 0.5, 3);
    c.x = total_of(c.w) / 2;
    // Going on, the rows grow to megabytes of stack: more than a Windows
    // main thread has.
    double value = 0;
    bool gave_up = false, went_on = false;
    ASSERT_TRUE(run_with_stack(8u << 20, [&] {
        gave_up = !engine::evaluate_in_step_rows(c.n, c.x, c.p.data(), c.w.data(), WhenDoubling::give_up,
                                                 engine::kStepRowsMaxSlots, value);
        went_on = engine::evaluate_in_step_rows(c.n, c.x, c.p.data(), c.w.data(), WhenDoubling::go_on,
                                                engine::kStepRowsMaxSlots, value);
    }));
    EXPECT_TRUE(gave_up);
    ASSERT_TRUE(went_on);
    EXPECT_TRUE(same_bits(value, literal_recursion(c.n, c.x, c.p.data(), c.w.data())));
}

// Continued from a table of every count below the root, the rows reach the
// root with the recursion's bits, and the table is left as it was.
TEST(StepRows, ContinueFromATableOfAnyCount) {
    CaseGenerator generator(94);
    for (int i = 0; i < 1500; ++i) {
        const Case c = with_finite_weights_and_threshold(generator.next(13));
        if (c.n < 2 || !std::isfinite(c.x)) continue;
        engine::StoredStepTable<engine::kStepTableCapacity> stored;
        engine::StepTable& table = stored.table;
        const int count = 1 + static_cast<int>(static_cast<unsigned>(i) % static_cast<unsigned>(c.n - 1));
        table.build(count, c.p.data(), c.w.data(), engine::ReachableThresholds(c.n, c.x, c.w.data()));
        const int pieces = table.pieces();
        double value;
        ASSERT_TRUE(engine::continue_in_step_rows(c.n, c.x, c.p.data(), c.w.data(), table.steps(),
                                                  WhenDoubling::go_on, engine::kStepRowsMaxSlots, value));
        EXPECT_TRUE(same_bits(value, literal_recursion(c.n, c.x, c.p.data(), c.w.data())))
            << "from count " << count << "\n" << describe(c);
        EXPECT_EQ(table.pieces(), pieces);
        EXPECT_EQ(table.count(), count);
    }
}


// One sweep for many roots: each root in the interval asked for gets its
// own call's bits, whether the roots lie close, far apart, repeat, or sit
// past the support; the others are left as they were.
TEST(StepRows, ServeManyRootsInOneSweep) {
    struct Family {
        const char* name;
        double (*weight)(std::mt19937_64&, std::size_t);
        double (*probability)(std::mt19937_64&, std::size_t);
    };
    const auto unit = [](std::mt19937_64& r, std::size_t) { return std::uniform_real_distribution<double>(0, 1)(r); };
    const Family families[] = {
        {"weights k/10", [](std::mt19937_64& r, std::size_t) { return static_cast<double>(1 + r() % 10) / 10; }, unit},
        {"weights of either sign, k/3",
         [](std::mt19937_64& r, std::size_t i) { return (i % 4 == 3 ? -1.0 : 1.0) * static_cast<double>(1 + r() % 6) / 3; },
         unit},
        {"weights k/10, a third of p exactly 0 or 1",
         [](std::mt19937_64& r, std::size_t) { return static_cast<double>(1 + r() % 10) / 10; },
         [](std::mt19937_64& r, std::size_t i) {
             return i % 3 == 0 ? 0.0 : i % 3 == 1 ? 1.0 : std::uniform_real_distribution<double>(0, 1)(r);
         }},
        {"weights k/10 and one +inf",
         [](std::mt19937_64& r, std::size_t i) {
             return i == 17 ? std::numeric_limits<double>::infinity() : static_cast<double>(1 + r() % 10) / 10;
         },
         unit},
    };
    const double kInf = std::numeric_limits<double>::infinity();
    const std::vector<double> roots = {-1, 0, 0.05, 3.35, 3.35, 7.65, 12.15, 40, 1e6, kInf, -kInf,
                                       std::numeric_limits<double>::quiet_NaN()};
    for (const Family& f : families) {
        std::mt19937_64 rng(93);
        const int n = 40;
        std::vector<double> p(n), w(n);
        for (std::size_t i = 0; i < p.size(); ++i) {
            p[i] = f.probability(rng, i);
            w[i] = f.weight(rng, i);
        }
        const double canary = -0x1.5p-3;  // no value of the recursion here
        std::vector<double> out(roots.size(), canary);
        // The roots from -1 to 40: 10^6 and the non-finite ones lie outside.
        const double lowest = -1, highest = 40;
        ASSERT_TRUE(engine::evaluate_in_step_rows_at(n, p.data(), w.data(), static_cast<std::ptrdiff_t>(roots.size()),
                                                     roots.data(), out.data(), lowest, highest, WhenDoubling::go_on,
                                                     engine::kStepRowsMaxSlots))
            << f.name;
        MemoisedRecursion reference(p, w);
        for (std::size_t i = 0; i < roots.size(); ++i) {
            if (roots[i] >= lowest && roots[i] <= highest) {
                EXPECT_TRUE(same_bits(out[i], reference(roots[i]))) << f.name << ", x = " << hex(roots[i]);
            } else {
                EXPECT_TRUE(same_bits(out[i], canary)) << f.name << ": x = " << hex(roots[i]) << " written";
            }
        }
    }
}

}  // namespace
}  // namespace tarnwick::test
