// The lattice programme gives the recursion's bits wherever it accepts a
// call, and accepts the families it is for.
#include "engine/lattice.h"
#include "engine/step_table.h"
#include "engine/tree_walk.h"
#include "oracle/literal_recursion.h"
#include "oracle/random_cases.h"
#include "support/same_bits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace tarnwick::test {
namespace {

struct Family {
    const char* name;
    double unit;       // the weights are integers in [lo, hi] times unit
    int lo, hi;
    double x_offset;   // x = (an integer) * unit + x_offset
    bool accepted;     // whether every case of the family lies on a lattice that fits
};

const Family kFamilies[] = {
    {"binomial", 1, 1, 1, 0, true},
    {"integers 1..5", 1, 1, 5, 0, true},
    {"integers of either sign", 1, -4, 4, 0, true},
    {"quarters", 0.25, 0, 7, 0, true},
    {"huge dyadic grid", 0x1p900, 1, 6, 0, true},
    {"subnormal grid", 0x1p-1074, 1, 9, 0, true},
    {"threshold off the weights' grid", 1, 1, 3, 0.375, true},
    {"weights 0.1, no lattice within 2^53", 0.1, 1, 1, 0, false},
};

Case family_case(const Family& f, int n, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_int_distribution<int> steps(f.lo, f.hi);
    Case c;
    c.n = n;
    double total = 0;
    for (int i = 0; i < n; ++i) {
        c.p.push_back(unit(rng));
        c.w.push_back(steps(rng) * f.unit);
        total += c.w.back();
    }
    // w[0] off the grid now and then: it is only ever compared with.
    if (rng() % 3 == 0) c.w[0] = 0.7 * f.unit;
    c.x = std::floor(unit(rng) * (total / f.unit + 2) - 1) * f.unit + f.x_offset;
    return c;
}

TEST(Lattice, MatchesTheRecursionOnEveryFamily) {
    std::mt19937_64 rng(61);
    for (const Family& f : kFamilies) {
        for (int i = 0; i < 60; ++i) {
            const Case c = family_case(f, 3 + static_cast<int>(rng() % 14), rng);
            double value;
            const bool accepted = engine::evaluate_on_lattice(c.n, c.x, c.p.data(), c.w.data(), value);
            EXPECT_EQ(accepted, f.accepted) << f.name << "\n" << describe(c);
            if (accepted) {
                EXPECT_TRUE(same_bits(value, literal_recursion(c.n, c.x, c.p.data(), c.w.data())))
                    << f.name << "\n" << describe(c);
            }
        }
    }
}

// Beyond the reference's reach, two independent exact strategies must agree:
// the lattice programme, and a step table (walked above where it stops short).
TEST(Lattice, AgreesWithTheStepTableAtLargeCounts) {
    std::mt19937_64 rng(62);
    for (const Family& f : kFamilies) {
        if (!f.accepted) continue;
        for (int n : {60, 200}) {
            const Case c = family_case(f, n, rng);
            double value;
            ASSERT_TRUE(engine::evaluate_on_lattice(c.n, c.x, c.p.data(), c.w.data(), value)) << f.name;
            engine::StepTable table;
            table.build(c.n, c.p.data(), c.w.data());
            ASSERT_LE(c.n - table.count(), engine::kMaxWalkLevels) << f.name;
            const double walked = table.count() == c.n ? table.value_at(c.x)
                                                       : engine::walk_above_table(c.n, c.x, c.p.data(), c.w.data(), table);
            EXPECT_TRUE(same_bits(value, walked)) << f.name << " n=" << n << " table count " << table.count();
        }
    }
}

TEST(Lattice, DeclinesWhatItCannotHoldExactly) {
    const double p[] = {0.5, 0.5, 0.5};
    struct Decline {
        const char* why;
        double x;
        double w[3];
    };
    const Decline declines[] = {
        {"sum beyond 2^53 grid points", 0, {1, 0x1p53, 1}},
        {"weights 2^-60 apart but 2^10 large", 1, {1, 0x1p10 + 0x1p-42, 1}},
        {"grid so coarse that sums overflow", 0x1p1000, {1, 0x1p1023, 0x1p1000}},
    };
    for (const Decline& d : declines) {
        double value;
        EXPECT_FALSE(engine::evaluate_on_lattice(3, d.x, p, d.w, value)) << d.why;
    }
}

}  // namespace
}  // namespace tarnwick::test
