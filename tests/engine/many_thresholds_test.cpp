// The companion's engine entries, in both tails: many thresholds give each
// threshold's own bits, quantiles meet their definition, and working memory
// is taken at most once a call, released, and its refusal reported with
// nothing written.
#include "engine/engine.h"
#include "engine/lattice.h"
#include "engine/many_thresholds.h"
#include "engine/upper_tail.h"
#include "oracle/literal_recursion.h"
#include "support/same_bits.h"
#include "support/wide_lattice_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

namespace tarnwick::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

using Single = double (*)(int n, double x, const double* p, const double* w);

struct Entries {
    const char* name;
    Single evaluate, literal;
    decltype(&engine::evaluate_many) evaluate_many;
    decltype(&engine::quantile_many) quantile_many;
    bool lower;
};

const Entries kTails[] = {
    {"lower tail", engine::evaluate, literal_recursion<test::Tail::lower>, engine::evaluate_many, engine::quantile_many, true},
    {"upper tail", upper_tail_engine::evaluate, literal_recursion<test::Tail::upper>, upper_tail_engine::evaluate_many,
     upper_tail_engine::quantile_many, false},
};

// The C heap, counting what is taken and given back.
struct Counts {
    int allocations = 0, releases = 0;
};
Counts counts;

void* counted_allocate(std::size_t bytes) noexcept {
    ++counts.allocations;
    return std::malloc(bytes);
}
void counted_release(void* memory) noexcept {
    ++counts.releases;
    std::free(memory);
}
void* refuse(std::size_t) noexcept { return nullptr; }
void never_called(void*) noexcept { std::abort(); }

constexpr Heap kCountedHeap{counted_allocate, counted_release};
constexpr Heap kRefusingHeap{refuse, never_called};

struct Inputs {
    const char* name;
    std::vector<double> p, w;
};

Inputs poisson_binomial(int n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    Inputs in{"Poisson binomial", {}, std::vector<double>(static_cast<std::size_t>(n), 1.0)};
    for (int i = 0; i < n; ++i) in.p.push_back(unit(rng));
    return in;
}

// Every integer from below the support to above it, each with a point off
// the weights' grid beside it, and the thresholds that are not finite.
std::vector<double> mixed_thresholds(double lowest, double highest) {
    std::vector<double> x{kInf, -kInf, kNaN, -0.0};
    for (double t = lowest - 2; t <= highest + 2; ++t) {
        x.push_back(t);
        x.push_back(t + 0.375);
    }
    return x;
}

// Families small enough for the literal recursion, with thresholds that mix
// the shared lattice, points off it and the ones that are not finite.
TEST(ManyThresholds, GiveEachThresholdTheRecursionsBitsInBothTails) {
    const std::vector<double> p12 = {0.3, 0.6, 0.2, 0.9, 0.5, 0.4, 0.7, 0.1, 0.8, 0.35, 0.65, 0.45};
    const Inputs kFamilies[] = {
        {"two variables", {0.25, 0.5}, {1, 2}},
        {"three variables", {0.25, 0.5, 0.125}, {1, 2, 1}},
        {"binomial-like", p12, std::vector<double>(12, 1.0)},
        {"integers of either sign", p12, {1, -2, 3, -1, 2, 0, -3, 1, 2, -2, 1, 3}},
        {"halves with w[0] off their grid", p12, {0.7, 0.5, 1.5, 1, 0.5, 2, 1, 0.5, 1.5, 1, 0.5, 2}},
        {"probabilities exactly 0 and 1", {0.5, 1, 0, 0.25, 1, 1, 0, 0.75, 1, 0, 0.5, 1},
         {2, 1, 3, 2, 1, 3, 3, 1, 2, 2, 3, 1}},
        {"a weight of -inf", p12, {2, 1, 3, -kInf, 1, 3, 3, 1, 2, 2, 3, 1}},
        {"p outside [0, 1] and NaN", {0.5, 1.5, 0.25, -0.5, 0.75, kNaN, 2, 0.25, 0.5, -1, 0.5, 0.5},
         std::vector<double>(12, 1.0)},
        {"real weights, no shared lattice", p12, {0.1, 0.7, 1.3, 0.2, 0.9, 1.1, 0.4, 0.3, 1.7, 0.6, 0.8, 0.5}},
    };
    for (const Entries& tail : kTails) {
        for (const Inputs& f : kFamilies) {
            const int n = static_cast<int>(f.p.size());
            double total = 0;
            for (double v : f.w) total += std::isfinite(v) ? std::fabs(v) : 0;
            const std::vector<double> x = mixed_thresholds(-total, total);
            std::vector<double> out(x.size());
            ASSERT_EQ(tail.evaluate_many(n, f.p.data(), f.w.data(), static_cast<std::ptrdiff_t>(x.size()), x.data(),
                                         out.data(), kCountedHeap),
                      ManyOutcome::done);
            for (std::size_t i = 0; i < x.size(); ++i) {
                EXPECT_TRUE(same_bits(out[i], tail.literal(n, x[i], f.p.data(), f.w.data())))
                    << tail.name << ", " << f.name << ", x = " << hex(x[i]);
            }
        }
    }
}

// Past the literal recursion's reach, against the engine one threshold at
// a time: the whole distribution of a Poisson binomial, and a single
// threshold whose window is wider than the stack's widest row, which the
// stack's lattice declines and step rows then serve.
TEST(ManyThresholds, MatchOneCallPerThresholdAtLargeCounts) {
    const Inputs in = poisson_binomial(400, 3);
    std::vector<double> x = mixed_thresholds(0, 400);
    const WideLatticeWindow wide(engine::kLatticeGrowsAbove + 3, engine::kLatticeMaxPoints + 1);
    const int wide_n = static_cast<int>(wide.p.size());
    for (const Entries& tail : kTails) {
        std::vector<double> out(x.size());
        ASSERT_EQ(tail.evaluate_many(400, in.p.data(), in.w.data(), static_cast<std::ptrdiff_t>(x.size()), x.data(),
                                     out.data(), kCountedHeap),
                  ManyOutcome::done);
        for (std::size_t i = 0; i < x.size(); ++i) {
            EXPECT_TRUE(same_bits(out[i], tail.evaluate(400, x[i], in.p.data(), in.w.data())))
                << tail.name << ", x = " << hex(x[i]);
        }
        double value;
        ASSERT_EQ(tail.evaluate_many(wide_n, wide.p.data(), wide.w.data(), 1, &wide.x, &value, kCountedHeap),
                  ManyOutcome::done);
        EXPECT_TRUE(same_bits(value, tail.evaluate(wide_n, wide.x, wide.p.data(), wide.w.data()))) << tail.name;
    }
}

bool reached(const Entries& tail, double value, double level) {
    if (tail.lower) return level > 0 ? value >= level : value > 0;
    return level < 1 ? value <= level : value < 1;
}

// The least double x reaching each level: reached at x, not at the double
// below. On a lattice (integers, quarters, certain variables, w[0] negative)
// from one sweep, elsewhere (a negative weight, real weights) by bisection;
// levels unsorted, the ends 0 and 1 and the ones that are NaN.
TEST(ManyThresholds, QuantilesAreTheLeastThresholdsThatReachTheirLevels) {
    const std::vector<double> p8 = {0.3, 0.6, 0.2, 0.9, 0.5, 0.4, 0.7, 0.1};
    const Inputs kFamilies[] = {
        poisson_binomial(60, 5),
        {"integers", p8, {2, 1, 3, 2, 1, 3, 3, 1}},
        {"quarters, w[0] on their grid", p8, {0.75, 0.25, 0.5, 1.25, 0.25, 1, 0.5, 0.25}},
        {"w[0] negative, probabilities 0 and 1", {0.3, 1, 0, 0.9, 0.5, 1, 0.7, 0}, {-1, 1, 3, 2, 1, 3, 3, 1}},
        {"a negative weight", p8, {2, 1, -3, 2, 1, 3, 3, 1}},
        {"real weights", p8, {0.1, 0.7, 1.3, 0.2, 0.9, 1.1, 0.4, 0.3}},
    };
    const std::vector<double> levels = {0.5,    0,    1,    0x1p-60, 1 - 0x1p-53, 0.25, 0.999, 1e-3,
                                        0.0625, 0.75, 1e-9, kNaN,    -0.25,       1.5};
    for (const Entries& tail : kTails) {
        for (const Inputs& f : kFamilies) {
            const int n = static_cast<int>(f.p.size());
            std::vector<double> out(levels.size());
            ASSERT_EQ(tail.quantile_many(n, f.p.data(), f.w.data(), static_cast<std::ptrdiff_t>(levels.size()),
                                         levels.data(), out.data(), kCountedHeap),
                      ManyOutcome::done);
            for (std::size_t i = 0; i < levels.size(); ++i) {
                const double level = levels[i], x = out[i];
                if (!(level >= 0 && level <= 1)) {
                    EXPECT_TRUE(std::isnan(x)) << tail.name << ", " << f.name << ", level " << hex(level);
                    continue;
                }
                const double below = std::nextafter(x, -kInf);
                EXPECT_TRUE(reached(tail, tail.evaluate(n, x, f.p.data(), f.w.data()), level))
                    << tail.name << ", " << f.name << ", level " << hex(level) << ": " << hex(x);
                EXPECT_FALSE(reached(tail, tail.evaluate(n, below, f.p.data(), f.w.data()), level))
                    << tail.name << ", " << f.name << ", level " << hex(level) << ": " << hex(x);
            }
        }
    }
}

// Inputs that take working memory: many thresholds on one lattice, a single
// one past the stack's widest row, the quantiles on a lattice. Refused, each
// entry reports it and leaves out as it was; granted, each takes it once
// and gives it back.
TEST(ManyThresholds, TakeMemoryOnceAndReportItsRefusalWithNothingWritten) {
    const Inputs in = poisson_binomial(50, 9);
    const WideLatticeWindow wide(engine::kLatticeGrowsAbove + 3, engine::kLatticeMaxPoints + 1);
    const std::vector<double> x = mixed_thresholds(0, 50), levels = {0.5, 0.1, 0.9};
    const double untouched = -0x1.5p-3;  // a value no entry writes
    for (const Entries& tail : kTails) {
        struct Call {
            const char* name;
            ManyOutcome (*entry)(int, const double*, const double*, std::ptrdiff_t, const double*, double*,
                                 const Heap&) noexcept;
            int n;
            const double *p, *w;
            const std::vector<double>& in;
        };
        const std::vector<double> wide_x = {wide.x};
        const Call kCalls[] = {
            {"the whole distribution", tail.evaluate_many, 50, in.p.data(), in.w.data(), x},
            {"one threshold past the stack's row", tail.evaluate_many, static_cast<int>(wide.p.size()),
             wide.p.data(), wide.w.data(), wide_x},
            {"quantiles", tail.quantile_many, 50, in.p.data(), in.w.data(), levels},
        };
        for (const Call& call : kCalls) {
            const auto m = static_cast<std::ptrdiff_t>(call.in.size());
            std::vector<double> out(call.in.size(), untouched);
            EXPECT_EQ(call.entry(call.n, call.p, call.w, m, call.in.data(), out.data(), kRefusingHeap),
                      ManyOutcome::no_memory)
                << tail.name << ", " << call.name;
            for (double v : out) EXPECT_TRUE(same_bits(v, untouched)) << tail.name << ", " << call.name;
            counts = {};
            EXPECT_EQ(call.entry(call.n, call.p, call.w, m, call.in.data(), out.data(), kCountedHeap),
                      ManyOutcome::done)
                << tail.name << ", " << call.name;
            EXPECT_EQ(counts.allocations, 1) << tail.name << ", " << call.name;
            EXPECT_EQ(counts.releases, 1) << tail.name << ", " << call.name;
        }
    }
}

}  // namespace
}  // namespace tarnwick::test
