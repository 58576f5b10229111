// The evaluator as a caller sees it, through the exported subr.
#include "oracle/equal_weights_recursion.h"
#include "oracle/literal_recursion.h"
#include "oracle/memoised_recursion.h"
#include "oracle/random_cases.h"
#include "support/moments.h"
#include "support/same_bits.h"

#include <tarnwick.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "support/thread_with_stack.h"

namespace tarnwick::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// NaNs told apart by their payloads.
const double kQuietA = from_bits(0x7ff8'0000'0000'0a00), kNegativeQuietB = from_bits(0xfff8'0000'0000'0b00);
const double kSignallingA = from_bits(0x7ff0'0000'0000'0a00), kSignallingB = from_bits(0x7ff4'0000'0000'0b00);

// Counts to 10 are enumerated; above, a weight that is not finite goes to
// the step rows (or, where they do not fit, is enumerated), a top weight
// that outweighs the rest is split off, counts to 18 are enumerated where
// neither the lattice nor a uniform root answers, and 19 and 20 go through
// the step tables there instead.
TEST(Evaluate, MatchesTheLiteralRecursionOnRandomInputs) {
    CaseGenerator generator(0x7a72'6e77'6963'6b01);
    int mismatches = 0;
    for (int i = 0; i < 24000 && mismatches < 5; ++i) {
        const Case c = generator.next(i < 20000 ? 16 : 20);
        if (i >= 20000 && c.n <= 16) continue;
        const double expected = literal_recursion(c.n, c.x, c.p.data(), c.w.data());
        const double actual = subr(c.n, c.x, c.p.data(), c.w.data());
        const auto same = same_bits(actual, expected);
        if (!same) ++mismatches;
        EXPECT_TRUE(same) << describe(c);
    }
}

// Past the counts that are enumerated leaf by leaf, the shortcuts take over:
// families shaped like real use, at counts the reference still finishes.
struct Family {
    const char* name;
    double (*weight)(std::mt19937_64&);
    double (*threshold)(double mean, double sd, double total);
};

double uniform(std::mt19937_64& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

const Family kFamilies[] = {
    {"dense, x at half the total", [](std::mt19937_64& r) { return uniform(r, 0, 3); },
     [](double, double, double total) { return total / 2; }},
    {"upper tail", [](std::mt19937_64& r) { return uniform(r, 0, 3); },
     [](double mean, double sd, double) { return mean + 4 * sd; }},
    {"lower tail", [](std::mt19937_64& r) { return uniform(r, 0, 3); },
     [](double mean, double sd, double) { return mean - 4 * sd; }},
    {"weights of either sign", [](std::mt19937_64& r) { return uniform(r, -2, 3); },
     [](double mean, double, double) { return mean; }},
    {"binomial", [](std::mt19937_64&) { return 1.0; },
     [](double mean, double, double) { return std::floor(mean); }},
    {"integer weights 1..5", [](std::mt19937_64& r) { return std::floor(uniform(r, 1, 6)); },
     [](double mean, double, double) { return std::floor(mean); }},
    {"equal weights 0.1", [](std::mt19937_64&) { return 0.1; },
     [](double mean, double, double) { return std::round(mean * 10) * 0.1; }},
    {"a few distinct weights", [](std::mt19937_64& r) { return std::ldexp(1.0, static_cast<int>(r() % 3)) * 0.3; },
     [](double mean, double, double) { return mean; }},
};

// n variables of the family, p ~ U(0, 1).
Case family_case(const Family& f, int n, std::mt19937_64& rng) {
    Case c;
    c.n = n;
    for (int i = 0; i < n; ++i) {
        c.p.push_back(uniform(rng, 0, 1));
        c.w.push_back(f.weight(rng));
    }
    c.x = f.threshold(mean_of(c.p, c.w), standard_deviation_of(c.p, c.w), total_of(c.w));
    return c;
}

TEST(Evaluate, MatchesTheLiteralRecursionOnFamiliesBeyondDenseCounts) {
    std::mt19937_64 rng(0x7a72'6e77'6963'6b02);
    for (const Family& f : kFamilies) {
        for (int n : {17, 19, 21}) {
            const Case c = family_case(f, n, rng);
            EXPECT_TRUE(same_bits(subr(c.n, c.x, c.p.data(), c.w.data()),
                                  literal_recursion(c.n, c.x, c.p.data(), c.w.data())))
                << f.name << "\n" << describe(c);
        }
    }
}

// The invalid flag means an operation had no defined result. Where the
// probabilities are in [0, 1] and the rest is finite, the recursion never
// raises it (every value stays in [0, 1]); the library's shortcuts, which
// compare with NaN padding and invert subtractions near infinity, must not
// raise it either, at any count.
bool raises_invalid(double (*evaluate)(int, double, const double*, const double*), const Case& c) {
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile double result = evaluate(c.n, c.x, c.p.data(), c.w.data());
    static_cast<void>(result);
    return std::fetestexcept(FE_INVALID) != 0;
}

Case with_probabilities_and_finite_values(Case c) {
    for (double& q : c.p) {
        if (!(q >= 0 && q <= 1)) q = 0.5;
    }
    for (double& v : c.w) {
        if (!std::isfinite(v)) v = 1.5;
    }
    if (!std::isfinite(c.x)) c.x = 1;
    return c;
}

TEST(Evaluate, RaisesTheInvalidFlagOnlyWhereTheRecursionDoes) {
    std::vector<Case> cases;
    CaseGenerator generator(0x7a72'6e77'6963'6b04);
    for (int i = 0; i < 3000; ++i) cases.push_back(with_probabilities_and_finite_values(generator.next(20)));
    std::mt19937_64 rng(0x7a72'6e77'6963'6b05);
    for (const Family& f : kFamilies) {
        for (int n : {19, 21}) cases.push_back(family_case(f, n, rng));
    }
    int unexpected = 0;
    for (const Case& c : cases) {
        if (unexpected == 5) break;
        if (raises_invalid(subr, c) && !raises_invalid(literal_recursion, c)) {
            ++unexpected;
            ADD_FAILURE() << "invalid raised where the recursion raises none\n" << describe(c);
        }
    }
}

// Past 24 variables the step table is four times larger; its first count,
// dense and in a tail (a full table and a walk above it).
TEST(Evaluate, MatchesTheLiteralRecursionAboveTheLargerTable) {
    std::mt19937_64 rng(0x7a72'6e77'6963'6b03);
    for (const Family& f : {kFamilies[0], kFamilies[2]}) {
        const Case c = family_case(f, 25, rng);
        EXPECT_TRUE(same_bits(subr(c.n, c.x, c.p.data(), c.w.data()), literal_recursion(c.n, c.x, c.p.data(), c.w.data())))
            << f.name << "\n" << describe(c);
    }
}

struct Golden {
    const char* why;
    double x;
    std::vector<double> p, w;
    double expected;
};

// The recursion with one of the two products fused into the sum: what a
// build that lets the compiler contract would compute.
double fused_recursion(int n, double x, const double* p, const double* w) {
    if (n == 1) return x < 0 ? 0 : x >= w[0] ? 1 : 1 - p[0];
    const double q = p[n - 1];
    const double a = fused_recursion(n - 1, x, p, w);
    const double b = fused_recursion(n - 1, x - w[n - 1], p, w);
    return std::fma(1 - q, a, q * b);
}

// Values of the recursion that a fused multiply-add, or the rearrangement
// a + q*(b - a), moves by at least one ulp; a build that lost strict rounding
// fails here even if the reference it is compared to was built the same way.
const Golden kGolden[] = {
    {"3 variables, fma moves the last bit", 6.5, {0.1, 0.6, 0.4}, {3, 2, 4}, 0x1.eb851eb851eb9p-1},
    {"3 variables, fma moves the last bit", 5.5, {0.7, 0.35, 0.4}, {3, 4, 4}, 0x1.0fdf3b645a1cap-1},
    {"4 variables, fma moves the last bit", 4.5, {0.1, 0.15, 0.7, 0.35}, {3, 3, 1, 4}, 0x1.70ef34d6a161fp-1},
    {"5 variables, fma either way and the rearrangement all differ", 6.5,
     {0.3, 0.3, 0.35, 0.05, 0.4}, {4, 1, 2, 4, 3}, 0x1.ac764adff822ap-1},
};

// fused_recursion needs a correctly rounded std::fma; MinGW-w64's C library
// misrounds this tie (to ...eb9p-1). The operands are volatile so that the
// library's fma runs, not the compiler's constant folding.
bool fma_is_correctly_rounded() {
    volatile double a = 0x1.3333333333333p-1, b = 1.0, c = 0x1.70a3d70a3d70bp-2;
    return bits_of(std::fma(a, b, c)) == bits_of(0x1.eb851eb851eb8p-1);
}

TEST(Evaluate, GoldenValuesThatContractionWouldChange) {
    const bool can_show_the_fused_value = fma_is_correctly_rounded();
    for (const Golden& g : kGolden) {
        const int n = static_cast<int>(g.p.size());
        EXPECT_TRUE(same_bits(subr(n, g.x, g.p.data(), g.w.data()), g.expected)) << g.why;
        // The case discriminates: the fused evaluation really differs.
        if (can_show_the_fused_value) {
            EXPECT_NE(bits_of(fused_recursion(n, g.x, g.p.data(), g.w.data())), bits_of(g.expected)) << g.why;
        }
    }
}

struct Edge {
    const char* why;
    double x;
    std::vector<double> p, w;
    double expected;
};

const Edge kEdges[] = {
    {"below zero", -0.5, {0.3}, {2}, 0},
    {"zero is not below zero", 0, {0.3}, {2}, 0x1.6666666666666p-1},
    {"-0 is not below zero", -0.0, {0.3}, {2}, 0x1.6666666666666p-1},
    {"just below the weight", 1.999, {0.3}, {2}, 0x1.6666666666666p-1},
    {"at the weight: exactly 1", 2, {0.3}, {2}, 1},
    {"above the weight", 5, {0.3}, {2}, 1},
    {"NaN threshold: 1 - p[0]", kNaN, {0.3}, {2}, 0x1.6666666666666p-1},
    {"+inf threshold", kInf, {0.3}, {2}, 1},
    {"-inf threshold", -kInf, {0.3}, {2}, 0},
    {"zero weight, zero threshold", 0, {0.3}, {0}, 1},
    {"zero weight, -0 threshold", -0.0, {0.3}, {0}, 1},
    {"zero weight, tiny negative threshold", -0x1p-1074, {0.3}, {0}, 0},
    {"negative w[0] is a step at zero: below", -0.5, {0.3}, {-1}, 0},
    {"negative w[0] is a step at zero: at", 0, {0.3}, {-1}, 1},
    {"probability outside [0, 1] is not clamped", 0, {1.5}, {2}, -0x1p-1},
    {"NaN weight: 1 - p[0] from zero up", 1, {0.3}, {kNaN}, 0x1.6666666666666p-1},
    {"two variables, below everything", -0.1, {0.5, 0.25}, {1, 2}, 0},
    {"two variables, both leaves 1 - p[0]", 0.5, {0.5, 0.25}, {1, 2}, 0x1.8p-2},
    {"two variables, absent leaf 1", 1.5, {0.5, 0.25}, {1, 2}, 0x1.8p-1},
    {"two variables, present leaf 1 - p[0]", 2.5, {0.5, 0.25}, {1, 2}, 0x1.cp-1},
    {"two variables, at the total", 3, {0.5, 0.25}, {1, 2}, 1},
    {"NaN threshold: every leaf 1 - p[0]", kNaN, {0.5, 0.25, 0.75}, {1, 2, 3}, 0x1p-1},
    {"+inf threshold, finite weights: every leaf 1", kInf, {0.5, 0.25, 0.75}, {1, 2, 3}, 1},
    // The NaN rule, where processors differ: AArch64 prefers a signalling
    // operand to a quiet one and its default NaN is positive, x86 takes the
    // first operand and its default NaN is negative.
    {"signalling q times the quiet NaN of p[0]: q's, quieted", 1.5, {kQuietA, kSignallingB}, {1, 1},
     from_bits(0x7ffc'0000'0000'0b00)},
    {"quiet q meets p[0]'s signalling NaN, quieted: q's, sign and all", 1.5, {kSignallingA, kNegativeQuietB}, {1, 1},
     kNegativeQuietB},
    {"signalling q at the root, quiet NaNs below it: the root's, quieted", 0.5, {kQuietA, 0.25, kSignallingB},
     {1, 1, 1}, from_bits(0x7ffc'0000'0000'0b00)},
    {"infinite q times the quiet NaN of p[0], added to -inf: the NaN", 1.5, {kQuietA, kInf}, {1, 1}, kQuietA},
    {"0 * inf at a node: the default NaN, negative", -1, {0.5, kInf}, {1, 1}, from_bits(0xfff8'0000'0000'0000)},
    {"inf - inf at a node: the default NaN, negative", 5, {0.5, -kInf}, {1, 1}, from_bits(0xfff8'0000'0000'0000)},
};

TEST(Evaluate, EdgeCases) {
    for (const Edge& e : kEdges) {
        const int n = static_cast<int>(e.p.size());
        EXPECT_TRUE(same_bits(subr(n, e.x, e.p.data(), e.w.data()), e.expected)) << e.why;
    }
}

TEST(Evaluate, CountsBelowOneReadNoArray) {
    struct Count {
        int n;
        double x;
        double expected;  // NaN: any quiet NaN
    };
    const Count counts[] = {
        {0, 0, 1}, {0, -0.0, 1}, {0, 5, 1}, {0, kInf, 1}, {0, -0x1p-1074, 0}, {0, -kInf, 0},
        {0, kNaN, kNaN}, {0, from_bits(0x7ff0000000000001), kNaN}, {-1, 0, kNaN}, {INT_MIN, 1, kNaN},
    };
    for (const Count& c : counts) {
        const double result = subr(c.n, c.x, nullptr, nullptr);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(result)) << "n=" << c.n << " x=" << hex(c.x) << " gave " << hex(result);
            EXPECT_NE(bits_of(result) & 0x0008'0000'0000'0000u, 0u) << "not a quiet NaN: " << hex(result);
        } else {
            EXPECT_TRUE(same_bits(result, c.expected)) << "n=" << c.n << " x=" << hex(c.x);
        }
    }
}

// Families whose distinct subtrees are few, so that the memoised recursion
// evaluates them all, at counts past the capacities that once made them
// exponential: the tables' 2^13 steps and the walk's 4096 repeats for
// weights off a binary lattice, one window for outliers, dense enumeration
// for weights that are not finite. p ~ U(0, 1) unless a family sets it.
struct SparseFamily {
    const char* name;
    int n;
    void (*make)(Case& c, std::mt19937_64& rng);  // sets w and x, and p where it differs
};

std::size_t index_below(std::mt19937_64& rng, std::size_t bound) {
    return static_cast<std::size_t>(rng() % bound);
}

double one_of(std::mt19937_64& rng, std::initializer_list<double> values) {
    return values.begin()[index_below(rng, values.size())];
}

void weights_k_over(Case& c, std::mt19937_64& rng, int denominator, int largest) {
    for (double& v : c.w) v = static_cast<double>(1 + rng() % static_cast<unsigned>(largest)) / denominator;
}

void integers_one_to_five(Case& c, std::mt19937_64& rng) {
    for (double& v : c.w) v = static_cast<double>(1 + rng() % 5);
}

// The weight 10^6 + 0.5 at index i, x = floor(mean) plus 10^6 + 0.5 when
// the outlier is likely present.
void outlier_at(Case& c, std::size_t i) {
    c.w[i] = 1e6 + 0.5;
    c.x = std::floor(mean_of(c.p, c.w)) + (c.p[i] > 0.5 ? 0 : 1e6 + 0.5);
}

void weights_of_one_but(Case& c, std::mt19937_64& rng, double odd) {
    for (double& v : c.w) v = 1;
    c.w[1 + index_below(rng, c.w.size() - 1)] = odd;
    c.x = std::floor(mean_of(c.p, std::vector<double>(c.w.size(), 1.0))) + 0.5;
}

// Twelve distinct real weights below weights 1: the walk above a table
// meets their thresholds along more paths than its cache holds, from the
// first count past the small ones (25) up.
void reals_below_ones(Case& c, std::mt19937_64& rng) {
    for (std::size_t i = 0; i < c.w.size(); ++i) c.w[i] = i < 12 ? uniform(rng, 0.5, 3) : 1;
    c.x = mean_of(c.p, c.w);
}

const SparseFamily kSparseFamilies[] = {
    {"twelve reals below weights 1, the least count that walks", 25, reals_below_ones},
    {"twelve reals below weights 1", 64, reals_below_ones},
    {"weights k/10, x between tenths", 68,
     [](Case& c, std::mt19937_64& r) {
         weights_k_over(c, r, 10, 10);
         c.x = std::floor(10 * mean_of(c.p, c.w)) / 10 + 0.05;
     }},
    {"weights k/7", 72,
     [](Case& c, std::mt19937_64& r) {
         weights_k_over(c, r, 7, 7);
         c.x = std::floor(mean_of(c.p, c.w)) + 0.5;
     }},
    {"weights k/3", 92,
     [](Case& c, std::mt19937_64& r) {
         weights_k_over(c, r, 3, 6);
         c.x = std::floor(mean_of(c.p, c.w)) + 0.5;
     }},
    {"two weights 1 and 1.3 in random order", 114,
     [](Case& c, std::mt19937_64& r) {
         for (double& v : c.w) v = one_of(r, {1, 1.3});
         c.x = std::floor(mean_of(c.p, c.w)) + 0.5;
     }},
    {"two weights 0.7 and 1.9 in random order", 76,
     [](Case& c, std::mt19937_64& r) {
         for (double& v : c.w) v = one_of(r, {0.7, 1.9});
         c.x = std::floor(mean_of(c.p, c.w));
     }},
    {"0.7 and 0.6 alternating, p = 0.5", 92,
     [](Case& c, std::mt19937_64&) {
         for (std::size_t i = 0; i < c.w.size(); ++i) {
             c.w[i] = i % 2 ? 0.6 : 0.7;
             c.p[i] = 0.5;
         }
         c.x = 0.65 * static_cast<double>(c.w.size()) / 2;
     }},
    {"integers 1..5 and three weights near 10^6 anywhere", 520,
     [](Case& c, std::mt19937_64& r) {
         integers_one_to_five(c, r);
         for (double outlier : {999983.0, 1000003.0, 1000033.0}) c.w[index_below(r, c.w.size())] = outlier;
         c.x = std::floor(mean_of(c.p, c.w));
     }},
    {"integers 1..5, an outlier at the top", 300,
     [](Case& c, std::mt19937_64& r) {
         integers_one_to_five(c, r);
         outlier_at(c, c.w.size() - 1);
     }},
    {"integers 1..5, an outlier in the middle", 300,
     [](Case& c, std::mt19937_64& r) {
         integers_one_to_five(c, r);
         outlier_at(c, c.w.size() / 2);
     }},
    {"integers 1..5, an outlier at the bottom", 300,
     [](Case& c, std::mt19937_64& r) {
         integers_one_to_five(c, r);
         outlier_at(c, 1);
     }},
    {"weights 1 but one +inf", 40, [](Case& c, std::mt19937_64& r) { weights_of_one_but(c, r, kInf); }},
    {"weights 1 but one -inf", 40, [](Case& c, std::mt19937_64& r) { weights_of_one_but(c, r, -kInf); }},
    {"weights 1 but one NaN", 40, [](Case& c, std::mt19937_64& r) { weights_of_one_but(c, r, kNaN); }},
    {"weights k/10 with +inf, -inf and NaN among them", 50,
     [](Case& c, std::mt19937_64& r) {
         weights_k_over(c, r, 10, 10);
         c.x = std::floor(10 * mean_of(c.p, c.w)) / 10 + 0.05;
         for (double odd : {kInf, -kInf, kNaN}) c.w[1 + index_below(r, c.w.size() - 1)] = odd;
     }},
    {"weights k/10, a third of p exactly 0 and a third exactly 1", 66,
     [](Case& c, std::mt19937_64& r) {
         weights_k_over(c, r, 10, 10);
         for (std::size_t i = 0; i < c.p.size(); ++i) c.p[i] = i % 3 == 0 ? 0.0 : i % 3 == 1 ? 1.0 : c.p[i];
         c.x = std::floor(10 * mean_of(c.p, c.w)) / 10 + 0.05;
     }},
    {"the same with one p outside [0, 1]", 66,
     [](Case& c, std::mt19937_64& r) {
         weights_k_over(c, r, 10, 10);
         for (std::size_t i = 0; i < c.p.size(); ++i) c.p[i] = i % 3 == 0 ? 0.0 : i % 3 == 1 ? 1.0 : c.p[i];
         c.p[5] = 1.25;
         c.x = std::floor(10 * mean_of(c.p, c.w)) / 10 + 0.05;
     }},
};

TEST(Evaluate, MatchesTheMemoisedRecursionOnSparseFamiliesPastTheOldCapacities) {
    std::mt19937_64 rng(0x7a72'6e77'6963'6b06);
    for (const SparseFamily& f : kSparseFamilies) {
        Case c;
        c.n = f.n;
        for (int i = 0; i < f.n; ++i) c.p.push_back(uniform(rng, 0, 1));
        c.w.resize(c.p.size());
        f.make(c, rng);
        MemoisedRecursion reference(c.p, c.w);
        double expected = 0;
        // The reference's recursion is n deep, and the library's rows may take
        // more stack than a Windows main thread has.
        double actual = 0;
        ASSERT_TRUE(run_with_stack(64 << 20, [&] {
            expected = reference(c.x);
            actual = subr(c.n, c.x, c.p.data(), c.w.data());
        }));
        EXPECT_TRUE(same_bits(actual, expected)) << f.name << "\n" << describe(c);
        // With every p in [0, 1] and finite weights the recursion raises no
        // invalid flag: neither may the rows, the split or the lattice.
        const bool finite = std::all_of(c.w.begin(), c.w.end(), [](double v) { return std::isfinite(v); });
        const bool probabilities = std::all_of(c.p.begin(), c.p.end(), [](double q) { return q >= 0 && q <= 1; });
        if (finite && probabilities) {
            EXPECT_FALSE(raises_invalid(subr, c)) << f.name;
        }
    }
}

// Equal weights off the lattice keep one chain of thresholds: counts in the
// thousands, past the walk's repeats that once bounded them, against the
// recursion keyed by the chain.
TEST(Evaluate, MatchesTheRecursionOnEqualWeightsInTheThousands) {
    std::mt19937_64 rng(0x7a72'6e77'6963'6b07);
    for (const double v : {0.1, 0.3, 1.1}) {
        const int n = 5000;
        std::vector<double> p(n), w(n, v);
        for (double& q : p) q = uniform(rng, 0, 1);
        const double x = std::round(mean_of(p, w) / v) * v;
        EXPECT_TRUE(same_bits(subr(n, x, p.data(), w.data()), equal_weights_recursion(x, p, w)))
            << "w = " << hex(v) << ", x = " << hex(x);
    }
}

// A Poisson binomial under one outlier at the top, past the window that
// once held both of its subtrees: the
// recursion's node over its two subtrees, each a chain of equal weights.
TEST(Evaluate, MatchesTheRecursionUnderAnOutlierAtTheTop) {
    std::mt19937_64 rng(0x7a72'6e77'6963'6b08);
    const int n = 6000;
    std::vector<double> p(n), w(n, 1.0);
    for (double& q : p) q = uniform(rng, 0, 1);
    w[n - 1] = 1e6;
    const std::vector<double> below_p(p.begin(), p.end() - 1), below_w(w.begin(), w.end() - 1);
    for (const double x : {std::floor(mean_of(below_p, below_w)) + 1e6, std::floor(mean_of(below_p, below_w))}) {
        const double q = p[n - 1];
        const double expected =
            written_order::add(written_order::multiply(1 - q, equal_weights_recursion(x, below_p, below_w)),
                               written_order::multiply(q, equal_weights_recursion(x - 1e6, below_p, below_w)));
        EXPECT_TRUE(same_bits(subr(n, x, p.data(), w.data()), expected)) << "x = " << hex(x);
    }
}

// Weights 3^j: each outweighs all below it together, so the top is split
// off level after level, as deep as the dispatcher goes (64 levels) and
// one level past it. The reference is the recursion with its uniform subtrees cut
// exactly: with weights >= 0 every leaf threshold lies between the
// subtree's own and that of the path on which every variable is present
// (rounded subtraction is monotone and never raises a threshold), so a
// subtree below 0 has every leaf 0, and one whose all-present path ends at
// or above w[0] every leaf 1; its value is then the chain of that leaf.
double recursion_cutting_uniform_subtrees(int k, double t, const std::vector<double>& p, const std::vector<double>& w) {
    using namespace written_order;
    const auto chain = [&](double leaf) {
        for (int j = 2; j <= k; ++j) {
            const double q = p[static_cast<std::size_t>(j - 1)];
            leaf = add(multiply(subtract(1, q), leaf), multiply(q, leaf));
        }
        return leaf;
    };
    if (t < 0) return chain(0);
    double lowest = t;
    for (int j = k - 1; j >= 1; --j) lowest = subtract(lowest, w[static_cast<std::size_t>(j)]);
    if (lowest >= w[0]) return chain(1);
    if (k == 1) return literal_recursion(1, t, p.data(), w.data());
    const double q = p[static_cast<std::size_t>(k - 1)];
    const double a = recursion_cutting_uniform_subtrees(k - 1, t, p, w);
    const double b = recursion_cutting_uniform_subtrees(k - 1, subtract(t, w[static_cast<std::size_t>(k - 1)]), p, w);
    return add(multiply(subtract(1, q), a), multiply(q, b));
}

TEST(Evaluate, SplitsOffOutweighingTopsUpToTheDeepestAndPast) {
    std::mt19937_64 rng(0x7a72'6e77'6963'6b09);
    // Splits go down to the count above the dense ones, 11: at n = 74 the
    // 64th split is the last, at 75 the count-11 subtree is the first left whole.
    for (const int n : {74, 75}) {
        std::vector<double> p(static_cast<std::size_t>(n)), w(static_cast<std::size_t>(n));
        for (std::size_t j = 0; j < w.size(); ++j) {
            p[j] = uniform(rng, 0, 1);
            w[j] = std::pow(3.0, static_cast<double>(j));
        }
        // Sums of some of the lowest ten weights: every variable above them
        // is absent on the one non-uniform path, which the splits follow
        // down to the count where they stop.
        for (int trial = 0; trial < 8; ++trial) {
            double x = trial % 2 ? 0.5 : 0.0;
            for (std::size_t j = 0; j < 10; ++j) {
                if (rng() % 2) x += w[j];
            }
            EXPECT_TRUE(same_bits(subr(n, x, p.data(), w.data()), recursion_cutting_uniform_subtrees(n, x, p, w)))
                << "n = " << n << ", x = " << hex(x);
        }
    }
}

}  // namespace
}  // namespace tarnwick::test
