// The exact reference itself on cases worked by hand, the error measures at
// the edges of their ranges, and the proved bound over the accuracy sweep.
#include "error_bound.h"
#include "exact_tree.h"
#include "families.h"
#include "measurement.h"

#include "support/same_bits.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <vector>

namespace tarnwick::accuracy {
namespace {

using test::hex;

struct ExactCase {
    const char* name;
    double x;
    std::vector<double> p, w;
    mpq_class tree, truth;
    unsigned long reclassified;
};

TEST(ExactValues, MatchHandWorkedTrees) {
    const ExactCase cases[] = {
        // (3/4)*1 + (1/4)*(1/2): only "both present" exceeds 2.5.
        {"integer weights", 2.5, {0.5, 0.25}, {1, 2}, mpq_class(7, 8), mpq_class(7, 8), 0},
        // 5.5 - w[1] rounds up onto w[0] exactly, so the present leaf is
        // classed 1 though the exact remainder lies below w[0]: the tree is
        // (1/2)*1 + (1/2)*1, the truth (1/2)*1 + (1/2)*(1/2).
        {"rounded threshold crosses w[0]", 5.5, {0.5, 0.5}, {0x1.399999999999ap+2, 0x1.3333333333334p-1},
         mpq_class(1), mpq_class(3, 4), 1},
        // 1 - 0.1 rounds, but the exact tree takes the complement exactly.
        {"inexact complement", 0.5, {0.1}, {1}, 1 - mpq_class(0.1), 1 - mpq_class(0.1), 0},
    };
    for (const ExactCase& c : cases) {
        const ExactValues exact = exact_values(static_cast<int>(c.p.size()), c.x, c.p.data(), c.w.data());
        EXPECT_EQ(exact.tree, c.tree) << c.name;
        EXPECT_EQ(exact.truth, c.truth) << c.name;
        EXPECT_EQ(exact.reclassified_leaves, c.reclassified) << c.name;
        EXPECT_EQ(exact.leaves, mpz_class(1) << (c.p.size() - 1)) << c.name;
    }
}

TEST(ExactValues, IntegerWeightsLeaveNoThresholdRounded) {
    // Every threshold is an integer far below 2^53, so the tree is the truth;
    // paths meeting at one threshold are merged, and 2^39 leaves stay cheap.
    const std::vector<double> p(40, 0x1.5555555555555p-2), w(40, 1.0);
    const ExactValues exact = exact_values(40, 13, p.data(), w.data());
    EXPECT_EQ(exact.tree, exact.truth);
    EXPECT_EQ(exact.reclassified_leaves, 0);
    EXPECT_GT(exact.truth, 0);
    EXPECT_LT(exact.truth, 1);
}

TEST(ErrorMeasures, UlpsAcrossBinadesAndZero) {
    const struct {
        double value;
        mpq_class exact;
        double ulps;
    } cases[] = {
        {0.5 + 0x1p-53, mpq_class(1, 2), 1},        // the spacing above 1/2 is 2^-53
        {1 - 0x1p-53, mpq_class(1), 0.5},           // measured in the binade of 1, spacing 2^-52
        {0x1p-1074, mpq_class(0x3p-1074), 2},       // subnormals: spacing 2^-1074
        {0x1p-1022, mpq_class(0x1p-1022) + mpq_class(0x1p-1074), 1},
        {0.0, mpq_class(0), 0},
        {0x1p-1074, mpq_class(0), std::numeric_limits<double>::infinity()},
    };
    for (const auto& c : cases) EXPECT_EQ(ulps_from(c.value, c.exact), c.ulps) << hex(c.value);
}

TEST(ErrorMeasures, RoundingCountAddsOnlyInexactComplements) {
    // 1 - 0.1 rounds; 1 - 0.5, 1 - 0, 1 - 1 and 1 - 0.25 are doubles. The
    // upper tail's leaf takes p[0] as it is, so its 1 - 0.1 does not count.
    const double p[] = {0.1, 0.5, 0.1, 0, 1, 0.25};
    EXPECT_EQ(rounding_count(Tail::lower, 6, p), 2 * 5 + 2);
    EXPECT_EQ(rounding_count(Tail::upper, 6, p), 2 * 5 + 1);
}

TEST(ErrorMeasures, BoundAcceptsUpToGammaAndNoFurther) {
    const struct {
        double value;
        mpq_class exact;
        int n, m;
        bool within;
    } cases[] = {
        // gamma_4 / 2 = 2^-52 / (1 - 2^-51): two ulps of 1/2 fit, three do not.
        {0.5 + 0x2p-53, mpq_class(1, 2), 3, 4, true},
        {0.5 + 0x3p-53, mpq_class(1, 2), 3, 4, false},
        // m = 0 allows no rounding at all.
        {0.5 + 0x1p-53, mpq_class(1, 2), 1, 0, false},
        // The underflow allowance is n * 2^-1074 in absolute terms.
        {0x3p-1074, mpq_class(0), 3, 4, true},
        {0x4p-1074, mpq_class(0), 3, 4, false},
        {std::numeric_limits<double>::quiet_NaN(), mpq_class(1, 2), 3, 4, false},
    };
    for (const auto& c : cases) EXPECT_EQ(within_bound(c.value, c.exact, c.n, c.m), c.within) << hex(c.value);
}

// A few cases of each family by default; TARNWICK_ACCURACY_CASES=300 runs
// the whole sweep of the reports.
unsigned cases_per_family() {
    const char* text = std::getenv("TARNWICK_ACCURACY_CASES");
    return text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : 6;
}

// Both tails: subr against the exact tree, tarnwick_sf_many against its
// complement, which in the far-upper-tail family is far below what 1 - subr
// can resolve.
TEST(ErrorBound, HoldsForEverySweepCaseWithProbabilitiesInTheUnitInterval) {
    const unsigned count = cases_per_family();
    for (const Family& family : families()) {
        if (!family.probabilities_in_unit_interval) continue;
        for (unsigned index = 0; index < count; ++index) {
            const Case c = family.draw(index);
            const Measurement m = measure(c);
            const struct {
                const char* tail;
                const TailResult& result;
                const mpq_class& exact;
            } tails[] = {{"lower", m.lower, m.exact.tree}, {"upper", m.upper, m.exact.upper_tree}};
            for (const auto& t : tails) {
                EXPECT_TRUE(t.result.within_bound)
                    << family.name << " case " << index << ", " << t.tail << " tail: " << test::describe(c)
                    << "\n result " << hex(t.result.value) << ", exact tree ~" << hex(t.exact.get_d())
                    << ", m = " << t.result.roundings;
            }
        }
    }
}

TEST(ErrorBound, FailsOutsideTheUnitInterval) {
    // p[1] = 10 puts a negative factor 1 - 10 = -9 into the node. The exact
    // tree is -9 + 10 * (1 - 0.1) = 1 - 10 * 0.1 = -2^-54, since the double
    // 0.1 is (2^55 + 2) / (10 * 2^55). In doubles 10 * fl(0.9) rounds to 9
    // and the sum cancels to 0: the whole value is lost.
    const Measurement m = measure({2, 1.5, {0.1, 10}, {1, 1}});
    EXPECT_TRUE(test::same_bits(m.lower.value, 0.0));
    EXPECT_EQ(m.exact.tree, mpq_class(-0x1p-54));
    EXPECT_FALSE(m.lower.within_bound);
}

}  // namespace
}  // namespace tarnwick::accuracy
