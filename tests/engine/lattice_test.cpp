// The lattice programme gives the recursion's bits wherever it accepts a
// call, and accepts the families it is for.
#include "engine/lattice.h"
#include "engine/lattice_roots.h"
#include "oracle/literal_recursion.h"
#include "oracle/memoised_recursion.h"
#include "oracle/random_cases.h"
#include "support/same_bits.h"
#include "support/thread_with_stack.h"
#include "support/wide_lattice_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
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
    {"negative integers", 1, -5, -1, 0, true},
    // Whole weights on a coarser grid than 1, up to 2^53; a threshold on a
    // finer one than theirs.
    {"even integers", 2, 1, 6, 0, true},
    {"multiples of 2^52 up to 2^53", 0x1p52, 0, 2, 0, true},
    {"odd threshold beside even integers", 2, 1, 6, 1, true},
    {"quarters", 0.25, 0, 7, 0, true},
    {"huge dyadic grid", 0x1p900, 1, 6, 0, true},
    {"subnormal grid", 0x1p-1074, 1, 9, 0, true},
    // The finest grid whose coordinates come by scaling, and the next.
    {"grid 2^-1023", 0x1p-1023, 1, 5, 0, true},
    {"grid 2^-1024", 0x1p-1024, 1, 5, 0, true},
    {"threshold off the weights' grid", 1, 1, 3, 0.375, true},
    {"weights 0.1: three above variable 0 pass 2^53 points", 0.1, 1, 1, 0, false},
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
    // Now and then a probability whose nodes are NaN or leave [0, 1]: the
    // row's vector pairs fall back to the pinned rule, its ends stop
    // saturating.
    const double specials[] = {from_bits(0x7ff8'0000'0000'0123u), from_bits(0x7ff0'0000'0000'0456u),
                               std::numeric_limits<double>::infinity(), 1.5, -0.25, -0.0};
    if (rng() % 3 == 0) c.p[static_cast<std::size_t>(rng() % static_cast<unsigned>(n))] = specials[rng() % 6];
    c.x = std::floor(unit(rng) * (total / f.unit + 2) - 1) * f.unit + f.x_offset;
    return c;
}

TEST(Lattice, MatchesTheRecursionOnEveryFamily) {
    std::mt19937_64 rng(61);
    for (const Family& f : kFamilies) {
        for (int i = 0; i < 60; ++i) {
            const Case c = family_case(f, 4 + static_cast<int>(rng() % 13), rng);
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

// Beyond the plain reference's reach, the memoised one. Weights that are
// multiples of 97 keep the distinct subtrees few while the lattice (grid 1)
// is 97 times finer than they are: live windows far past the first row,
// drifting as the count grows. The binomial beyond 1074 variables reaches
// the exact 0 of the lower tail as well as the exact 1 of the upper.
TEST(Lattice, MatchesTheMemoisedRecursionAtLargeCounts) {
    struct Large {
        const char* name;
        int n;
        int lo, hi;  // weights: integers in [lo, hi] times scale
        double scale;
        bool unit_interval;  // p in [0, 1], else some outside and NaN
    };
    const Large kLarge[] = {
        {"binomial past the underflow of its lower tail", 1500, 1, 1, 1, true},
        {"binomial on a grid 97 times finer", 300, 1, 1, 97, true},
        {"integers 1..5 on a grid 97 times finer", 120, 1, 5, 97, true},
        {"integers of either sign, p outside [0, 1]", 120, -3, 4, 97, false},
    };
    std::mt19937_64 rng(62);
    for (const Large& f : kLarge) {
        std::uniform_real_distribution<double> unit(0, 1);
        std::uniform_int_distribution<int> steps(f.lo, f.hi);
        std::vector<double> p, w;
        double mean = 0;
        for (int i = 0; i < f.n; ++i) {
            p.push_back(unit(rng));
            w.push_back(steps(rng) * f.scale);
            mean += p.back() * w.back();
        }
        if (!f.unit_interval) {
            p[3] = 1.25;
            p[7] = -0.5;
            p[static_cast<std::size_t>(f.n - 2)] = std::numeric_limits<double>::quiet_NaN();
        }
        MemoisedRecursion oracle(p, w);
        for (double x : {std::floor(mean), std::floor(mean) + 0.5 * f.scale, std::floor(mean * 0.7)}) {
            const double expected = oracle(x);
            // The pieces above the segment at their capacity, and one and two
            // so that they overflow into the segment all the time.
            for (int pieces : {engine::kLatticeMaxPieces, 1, 2}) {
                double value;
                engine::LatticeWork work;
                ASSERT_TRUE(engine::evaluate_on_lattice_with_pieces(pieces, f.n, x, p.data(), w.data(), value, work))
                    << f.name;
                EXPECT_TRUE(same_bits(value, expected)) << f.name << ", x = " << hex(x) << ", pieces " << pieces;
            }
        }
    }
}

// A row that writes pieces out into its segment at every count moves to
// grown rows as its window passes their widths and finishes there. Three
// pieces kept, so that they are written out all the time, and weights 11,
// 22 and 33, so that each is 11 points or more.
TEST(Lattice, KeepsWritingPiecesOutAcrossTheMovesToGrownRows) {
    const int n = 359;
    std::mt19937_64 rng(37);
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_int_distribution<int> steps(1, 3);
    std::vector<double> p, w;
    double mean = 0;
    for (int i = 0; i < n; ++i) {
        p.push_back(unit(rng));
        w.push_back(steps(rng) * 11.0);
        mean += p.back() * w.back();
    }
    const double x = std::floor(mean);
    double value;
    engine::LatticeWork work;
    ASSERT_TRUE(engine::evaluate_on_lattice_with_pieces(3, n, x, p.data(), w.data(), value, work));
    EXPECT_TRUE(same_bits(value, MemoisedRecursion(p, w)(x))) << hex(value);
}

// Probabilities exactly 0 and 1 leave the row as it is or move it by the
// weight, where every p is in [0, 1].
TEST(Lattice, MatchesTheMemoisedRecursionWithProbabilitiesExactlyZeroAndOne) {
    enum Layout { thirds, top, bottom, runs };
    struct Certain {
        const char* name;
        int n;
        int lo, hi;  // weights: integers in [lo, hi]
        Layout layout;
    };
    const Certain kCertain[] = {
        {"a third 0, a third 1, weights of either sign", 240, -3, 4, thirds},
        {"a third 0, a third 1, weights 1..5", 240, 1, 5, thirds},
        {"the top 60 certain", 200, -2, 3, top},
        {"the leaf and the 30 above it certain", 200, 1, 3, bottom},
        {"runs of -0 and of 1", 240, -1, 4, runs},
    };
    std::mt19937_64 rng(63);
    for (const Certain& f : kCertain) {
        std::uniform_real_distribution<double> unit(0, 1);
        std::uniform_int_distribution<int> steps(f.lo, f.hi);
        std::vector<double> p, w;
        double mean = 0;
        for (int i = 0; i < f.n; ++i) {
            double q = unit(rng);
            switch (f.layout) {
                case thirds: q = i % 3 == 0 ? q : i % 3 == 1 ? 0.0 : 1.0; break;
                case top: q = i < f.n - 60 ? q : i % 2 == 0 ? 0.0 : 1.0; break;
                case bottom: q = i > 30 ? q : i % 2 == 0 ? 1.0 : 0.0; break;
                case runs: q = i / 16 % 3 == 0 ? q : i / 16 % 3 == 1 ? -0.0 : 1.0; break;
            }
            p.push_back(q);
            w.push_back(steps(rng));
            mean += q * w.back();
        }
        MemoisedRecursion oracle(p, w);
        // Thresholds across the whole distribution, the upper tail's pieces
        // included.
        double total = 0;
        for (double v : w) total += std::abs(v);
        for (int i = -4; i <= 24; ++i) {
            const double x = std::floor(mean + i * total / 64);
            double value;
            engine::LatticeWork work;
            ASSERT_TRUE(engine::evaluate_on_lattice_with_pieces(engine::kLatticeMaxPieces, f.n, x, p.data(), w.data(),
                                                                value, work))
                << f.name;
            EXPECT_TRUE(same_bits(value, oracle(x))) << f.name << ", x = " << hex(x) << ": " << hex(value);
        }
    }
}

// A weight of +inf, -inf or NaN sends every finite threshold off the
// lattice: its count combines the whole row with one value. Integer weights
// of either sign around it, probabilities exactly 0 and 1 among the rest,
// two of them at once, and one as the first weight above the leaf, before
// the sweep has read any finite weight.
TEST(Lattice, MatchesTheMemoisedRecursionWithWeightsThatAreNotFinite) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Odd {
        const char* name;
        std::vector<double> weights;  // placed at random positions above the leaf
        bool certain;                 // a third of p exactly 0, a third exactly 1
        bool first = false;           // the first of them at w[1]
    };
    const Odd kOdd[] = {
        {"+inf", {kInf}, false},
        {"-inf", {-kInf}, false},
        {"NaN", {kNaN}, false},
        {"+inf and -inf", {kInf, -kInf}, false},
        {"-inf and NaN, certain variables", {-kInf, kNaN}, true},
        {"+inf first", {kInf}, false, true},
        {"-inf first", {-kInf}, false, true},
        {"NaN first", {kNaN}, false, true},
    };
    std::mt19937_64 rng(64);
    for (const Odd& f : kOdd) {
        std::uniform_real_distribution<double> unit(0, 1);
        std::uniform_int_distribution<int> steps(-1, 3);
        const int n = 150;
        std::vector<double> p, w;
        double mean = 0;
        for (int i = 0; i < n; ++i) {
            const double q = unit(rng);
            p.push_back(f.certain && i % 3 != 0 ? (i % 3 == 1 ? 0.0 : 1.0) : q);
            w.push_back(steps(rng));
            mean += p.back() * w.back();
        }
        for (double odd : f.weights) w[1 + static_cast<std::size_t>(rng() % (n - 1))] = odd;
        if (f.first) w[1] = f.weights.front();
        MemoisedRecursion oracle(p, w);
        for (int i = -3; i <= 3; ++i) {
            const double x = std::floor(mean) + 4 * i;
            double value;
            ASSERT_TRUE(engine::evaluate_on_lattice(n, x, p.data(), w.data(), value)) << f.name;
            EXPECT_TRUE(same_bits(value, oracle(x))) << f.name << ", x = " << hex(x) << ": " << hex(value);
        }
    }
}

// Subnormal thresholds and weights put the lattice at its finest grid,
// 2^-1074, where a weight's coordinate is far wider than the segment it
// moves, up and down, from an empty segment: the points written out beside
// the old segment are only those of the new one.
TEST(Lattice, MatchesTheRecursionOnTheFinestGrid) {
    struct Tiny {
        double x;
        std::vector<double> p, w;
    };
    const Tiny kTiny[] = {
        {0x0.00000007e0000p-1022, {0, -0x1.effff00000000p+1016}, {0, 0x0.000fff800ffffp-1022}},
        {-0x0.00000007e0000p-1022, {0, -0x1.effff00000000p+1016}, {0, -0x0.000fff800ffffp-1022}},
        {0x0.00000007e0000p-1022, {0.5, 0.25}, {0, 0x0.000fff800ffffp-1022}},
    };
    for (const Tiny& t : kTiny) {
        const int n = static_cast<int>(t.p.size());
        double value;
        ASSERT_TRUE(engine::evaluate_on_lattice(n, t.x, t.p.data(), t.w.data(), value)) << hex(t.x);
        EXPECT_TRUE(same_bits(value, literal_recursion(n, t.x, t.p.data(), t.w.data()))) << hex(t.x);
    }
}

// A threshold between the points of its weights' lattice (w[0] included),
// on a finer lattice that still holds every threshold exactly, gives the
// bits of the point below it, swept on the weights' lattice: as few points
// as that point, where the lattice of x itself would be 2^17 and more
// times wider. (3.3 beside weights summing to 150 is no such threshold:
// x - s rounds, and the programme declines it.)
TEST(Lattice, SweepsAThresholdBetweenItsPointsAsThePointBelow) {
    struct Between {
        const char* name;
        int n;
        double x, below;  // below: the weights' lattice point under x
        double (*weight)(std::mt19937_64&, std::size_t);
        double (*probability)(std::mt19937_64&, std::size_t);
    };
    const auto unit = [](std::mt19937_64& r, std::size_t) { return std::uniform_real_distribution<double>(0, 1)(r); };
    const auto one = [](std::mt19937_64&, std::size_t) { return 1.0; };
    const auto one_to_five = [](std::mt19937_64& r, std::size_t) { return static_cast<double>(1 + r() % 5); };
    const Between kBetween[] = {
        {"Poisson binomial, p = 0.01, x 2^-17 past a point", 200, 0x1.01efcp+1, 2,
         one, [](std::mt19937_64&, std::size_t) { return 0.01; }},
        {"integers 1..5, x 2^-40 past a point", 120, 0x1.2cp+8 + 0x1p-40, 0x1.2cp+8, one_to_five, unit},
        {"integers 1..5, x below the support", 120, -0.75, -1, one_to_five, unit},
        {"integers -3..3 of either sign", 90, 3 + 0x1p-40, 3,
         [](std::mt19937_64& r, std::size_t) { return static_cast<double>(static_cast<int>(r() % 7) - 3); }, unit},
        {"quarters, w[0] = 0.5, x between quarters", 80, 7.25 + 0x1p-30, 7.25,
         [](std::mt19937_64& r, std::size_t i) { return i == 0 ? 0.5 : static_cast<double>(1 + r() % 8) / 4; },
         unit},
        {"integers 1..5, a third of p exactly 0 and a third 1", 120, 0x1.2cp+8 + 0.5, 0x1.2cp+8, one_to_five,
         [](std::mt19937_64& r, std::size_t i) {
             return i % 3 == 0 ? 0.0 : i % 3 == 1 ? 1.0 : std::uniform_real_distribution<double>(0, 1)(r);
         }},
    };
    for (const Between& b : kBetween) {
        std::mt19937_64 rng(131);
        std::vector<double> p(static_cast<std::size_t>(b.n)), w(p.size());
        for (std::size_t i = 0; i < p.size(); ++i) {
            p[i] = b.probability(rng, i);
            w[i] = b.weight(rng, i);
        }
        double value = 0, at_the_point = 0;
        engine::LatticeWork between, point;
        ASSERT_TRUE(engine::evaluate_on_lattice_with_pieces(engine::kLatticeMaxPieces, b.n, b.x, p.data(), w.data(),
                                                           value, between))
            << b.name;
        ASSERT_TRUE(engine::evaluate_on_lattice_with_pieces(engine::kLatticeMaxPieces, b.n, b.below, p.data(),
                                                           w.data(), at_the_point, point))
            << b.name;
        EXPECT_TRUE(same_bits(value, MemoisedRecursion(p, w)(b.x))) << b.name;
        EXPECT_EQ(between.points, point.points) << b.name;
    }
}

// One p outside [0, 1], the leaf's: its middle class is -inf, and a later
// p of 0 or 1 multiplies -inf by 0, which is NaN where skipping or moving the
// row would keep the other operand.
TEST(Lattice, ComputesTheCertainCountsWhereAPIsOutsideTheUnitInterval) {
    struct Outside {
        const char* why;
        double x;
        double p[4], w[4];
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Outside kOutside[] = {
        {"p = 0 reads -inf as its present operand", -1, {inf, 0.5, 0.25, 0}, {1, 2, 3, -1}},
        {"p = 1 reads -inf as its absent operand", 5, {inf, 0.5, 0.25, 1}, {1, 2, 3, 6}},
    };
    for (const Outside& o : kOutside) {
        double value;
        ASSERT_TRUE(engine::evaluate_on_lattice(4, o.x, o.p, o.w, value)) << o.why;
        EXPECT_TRUE(same_bits(value, literal_recursion(4, o.x, o.p, o.w))) << o.why << ": " << hex(value);
    }
}

// Every count above the leaf certain: the row is only moved, never computed.
TEST(Lattice, ComputesNoPointWhereEveryCountAboveTheLeafIsCertain) {
    const double p[] = {0.25, 1, 0, 1, 1, 0, 0, 1};
    const double w[] = {1, 2, -3, 1, 4, 2, -1, 3};
    const double x = 10.5;  // the present weights above the leaf sum to 10: the leaf at 0.5, 1 - 0.25
    double value;
    engine::LatticeWork work;
    ASSERT_TRUE(engine::evaluate_on_lattice_with_pieces(engine::kLatticeMaxPieces, 8, x, p, w, value, work));
    EXPECT_TRUE(same_bits(value, literal_recursion(8, x, p, w))) << hex(value);
    EXPECT_EQ(work.points, 0);
}

// The numeric window: with every p in [0, 1] only the points between the
// saturated ends (+0 below, 1 and the band of pieces just under it above)
// are computed. For the Poisson binomial at 20 000 variables the structural
// window averages n/4 = 5 000 points a count; the numeric one, some tens of
// standard deviations of S (58 at the top count) and narrower below,
// averages less than half of it.
TEST(Lattice, ComputesOnlyBetweenTheSaturatedEndsWhenEveryPIsInTheUnitInterval) {
    const int n = 20000;
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<double> p(n), w(n, 1.0);
    double mean = 0;
    for (double& q : p) mean += q = unit(rng);
    double value;
    engine::LatticeWork saturating;
    ASSERT_TRUE(engine::evaluate_on_lattice_with_pieces(engine::kLatticeMaxPieces, n, std::floor(mean), p.data(),
                                                        w.data(), value, saturating));
    EXPECT_LT(saturating.points, std::int64_t{2500} * n);
}

// The row's limits, at each and one past.
TEST(Lattice, HoldsTheFixedRowUpToItsWidthAndGrowsOnlyAboveTheCountThatMayGrow) {
    struct Limit {
        int n;
        std::int64_t width;
        bool accepted;
    };
    const int small = engine::kLatticeGrowsAbove, large = engine::kLatticeGrowsAbove + 3;
    const Limit kLimits[] = {
        {small, engine::kLatticeFixedPoints, true},
        {small, engine::kLatticeFixedPoints + 1, false},
        {large, engine::kLatticeFixedPoints + 1, true},
        {large, engine::kLatticeMaxPoints, true},
        {large, engine::kLatticeMaxPoints + 1, false},
    };
    for (const Limit& limit : kLimits) {
        const WideLatticeWindow c(limit.n, limit.width);
        double value = 0;
        bool accepted = false;
        // The largest row is 4 MiB: on a thread given the stack it needs.
        ASSERT_TRUE(run_with_stack(8u << 20, [&] {
            accepted = engine::evaluate_on_lattice(limit.n, c.x, c.p.data(), c.w.data(), value);
        }));
        EXPECT_EQ(accepted, limit.accepted) << "n = " << limit.n << ", width " << limit.width;
        if (accepted) {
            EXPECT_TRUE(same_bits(value, MemoisedRecursion(c.p, c.w)(c.x))) << "n = " << limit.n << ", width " << limit.width;
        }
    }
}

// A window that outgrows the row it grew into moves on to a wider one: the
// recursion's bits, every count computed once (as many points as one sweep
// in a row wide enough from the start), no sweep started again.
TEST(Lattice, MovesOnToAWiderRowEachTimeItsWindowOutgrowsOne) {
    const int n = engine::kLatticeGrowsAbove + 3;
    const WideningLatticeWindow c(n);
    double value = 0;
    engine::LatticeWork work;
    ASSERT_TRUE(run_with_stack(8u << 20, [&] {
        ASSERT_TRUE(engine::evaluate_on_lattice_with_pieces(engine::kLatticeMaxPieces, n, c.x, c.p.data(), c.w.data(),
                                                            value, work));
    }));
    EXPECT_TRUE(same_bits(value, MemoisedRecursion(c.p, c.w)(c.x))) << hex(value);
    engine::lattice::Problem problem;
    ASSERT_TRUE(engine::lattice::place_on_lattice(n, c.x, c.p.data(), c.w.data(), engine::kLatticeMaxPieces, problem));
    std::vector<double> slots(2 * WideningLatticeWindow::kWidest);
    engine::lattice::PieceBuffers<engine::kLatticeMaxPieces> piece_buffers;
    engine::lattice::Row row(slots.data(), static_cast<std::int64_t>(slots.size()), problem, piece_buffers.storage());
    engine::lattice::sweep_roots(problem, row);
    EXPECT_EQ(work.points, row.points_computed());
}

// One sweep over a range of roots leaves at each the value a call at that
// root gives: roots below the support and above it (where the needed points
// run past the structural window), weights of either sign, certain
// variables (the row moved, never computed), a weight that is not finite
// (the row combined with one value) and p outside [0, 1] (no end
// saturates), each with the pieces at their capacity and with one kept.
TEST(Lattice, SweepsARangeOfRootsAsOneCallPerRootWould) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Roots {
        const char* name;
        std::vector<double> p, w;
        std::int64_t first, last;  // the roots, in units of the weights' grid
    };
    const std::vector<double> p12 = {0.3, 0.6, 0.2, 0.9, 0.5, 0.4, 0.7, 0.1, 0.8, 0.35, 0.65, 0.45};
    const std::vector<double> ones(12, 1.0), ints = {2, 1, 3, 2, 1, 3, 3, 1, 2, 2, 3, 1};
    const Roots kRoots[] = {
        {"binomial-like, roots from below the support into it", p12, ones, -14, 3},
        {"integers 1..3, roots from inside the support to above it", p12, ints, 18, 40},
        {"integers of either sign, roots across the support", p12, {1, -2, 3, -1, 2, 0, -3, 1, 2, -2, 1, 3}, -12, 12},
        {"quarters with w[0] off their grid", p12, {0.7, 0.25, 0.5, 0.75, 0.25, 1, 0.5, 0.25, 0.75, 0.5, 0.25, 1},
         -3, 30},
        {"probabilities exactly 0 and 1", {0.5, 1, 0, 0.25, 1, 1, 0, 0.75, 1, 0, 0.5, 1}, ints, -2, 26},
        {"a weight of +inf and one of NaN", p12,
         {2, 1, inf, 2, 1, 3, std::numeric_limits<double>::quiet_NaN(), 1, 2, 2, 3, 1}, -2, 24},
        {"p outside [0, 1]", {0.5, 1.5, 0.25, -0.5, 0.75, 0.5, 2, 0.25, 0.5, -1, 0.5, 0.5}, ints, -4, 28},
    };
    for (const Roots& r : kRoots) {
        const int n = static_cast<int>(r.p.size());
        for (int pieces : {engine::kLatticeMaxPieces, 1}) {
            engine::lattice::Problem problem;
            ASSERT_TRUE(engine::lattice::place_weights(n, r.p.data(), r.w.data(), false, pieces, problem)) << r.name;
            engine::lattice::set_roots(problem, r.first, r.last);
            std::vector<double> slots(static_cast<std::size_t>(engine::lattice::points_for_roots(problem)));
            engine::lattice::PieceBuffers<engine::kLatticeMaxPieces> piece_buffers;
            engine::lattice::Row row(slots.data(), static_cast<std::int64_t>(slots.size()), problem,
                                     piece_buffers.storage());
            engine::lattice::sweep_roots(problem, row);
            for (std::int64_t u = r.first; u <= r.last; ++u) {
                const double x = engine::lattice::lattice_point(u, problem.grid);
                EXPECT_TRUE(same_bits(row.value(engine::lattice::row_point(u)), literal_recursion(n, x, r.p.data(), r.w.data())))
                    << r.name << ", x = " << hex(x) << ", pieces " << pieces;
            }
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

// A run of equal weights is summed at once: its sum may reach 2^53 grid
// points and not pass it, as one weight at a time.
TEST(Lattice, PlacesARunOfEqualWeightsUpTo2To53Points) {
    const double p[] = {0.5, 0.5, 0.5};
    struct Run {
        double weight;  // w = {1, weight, weight}, on the grid of w[0] = 1
        bool placed;
    };
    const Run runs[] = {{0x1p52, true}, {0x1p52 + 1, false}};
    for (const Run& r : runs) {
        const double w[] = {1, r.weight, r.weight};
        engine::lattice::Problem problem;
        EXPECT_EQ(engine::lattice::place_weights(3, p, w, true, engine::kLatticeMaxPieces, problem), r.placed)
            << hex(r.weight);
        if (r.placed) {
            EXPECT_EQ(problem.magnitude, std::int64_t{1} << 53);
        }
    }
}

// Whole weights are placed in one pass while their sums on grid 0 stay
// within 2^62; past that (and past 2^63, where they would overflow), the
// weights are placed on their grid as any others are, with the same sums.
TEST(Lattice, PlacesWholeWeightsWhoseSumsPass2To62) {
    struct Weights {
        const char* what;
        int n;
        double first, second;  // w[j] = first for odd j, second for even j > 0
        int grid;
        std::int64_t magnitude;
    };
    const Weights cases[] = {
        {"512 weights 2^53: 2^62 on grid 0", 513, 0x1p53, 0x1p53, 53, 512},
        {"513 weights 2^53", 514, 0x1p53, 0x1p53, 53, 513},
        {"1100 weights 2^53: past 2^63 on grid 0", 1101, 0x1p53, 0x1p53, 53, 1100},
        {"2^53 and 2^52 in turn, 1500 of them", 1501, 0x1p53, 0x1p52, 52, 2250},
    };
    for (const Weights& c : cases) {
        std::vector<double> p(static_cast<std::size_t>(c.n), 0.5), w(static_cast<std::size_t>(c.n), c.first);
        for (std::size_t j = 2; j < w.size(); j += 2) w[j] = c.second;
        engine::lattice::Problem problem;
        ASSERT_TRUE(engine::lattice::place_weights(c.n, p.data(), w.data(), false, engine::kLatticeMaxPieces, problem))
            << c.what;
        EXPECT_EQ(problem.grid, c.grid) << c.what;
        EXPECT_EQ(problem.magnitude, c.magnitude) << c.what;
        EXPECT_EQ(problem.positive_above, c.magnitude) << c.what;
    }
}

}  // namespace
}  // namespace tarnwick::test
