// The companion module's four entries over one table of families: every
// strategy the engine has, counts below 1, thresholds, weights and
// probabilities that are not ordinary numbers. Each family's thresholds
// mix points of the support with points between them, unsorted and with a
// repeat, so that an implementation that sorts, merges or shares rows
// between thresholds must still put each value back where it belongs.
#include "oracle/literal_recursion.h"
#include "oracle/memoised_recursion.h"
#include "oracle/random_cases.h"
#include "support/moments.h"
#include "support/same_bits.h"
#include "support/thread_with_stack.h"

#include <tarnwick.h>
#include <tarnwick_many.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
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
const double kNaNWithPayload = from_bits(0x7ff8'0000'0000'0abcu);
const double kSignallingNaN = from_bits(0x7ff0'0000'0000'0123u);
// Written into out before every call: an entry it survives was not written.
const double kCanary = from_bits(0x7ff4'dead'beef'0001u);

struct Inputs {
    int n = 0;
    std::vector<double> p, w;
    // x[0] lies inside the support: its values serve as levels.
    std::vector<double> x;
};

struct Family {
    const char* name;
    Inputs (*make)(std::mt19937_64& rng);
};

double uniform(std::mt19937_64& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

// n variables, p ~ U(0, 1), weights from `weight`.
template <class Weight>
Inputs variables(int n, std::mt19937_64& rng, Weight weight) {
    Inputs in;
    in.n = n;
    for (int i = 0; i < n; ++i) {
        in.p.push_back(uniform(rng, 0, 1));
        in.w.push_back(weight(rng));
    }
    return in;
}

// Thresholds where the leaves' comparisons are decided by sign, infinity
// or NaN rather than by a weight.
void add_special_thresholds(Inputs& in) {
    for (double t : {kNaNWithPayload, kSignallingNaN, kInf, -kInf, -0.0, 0.0, -0x1p-1074, 0x1p-1074}) {
        in.x.push_back(t);
    }
}

// `first` and the integer below the mean, then points on and off the grid
// around the mean and the total, the first repeated, then the specials.
void thresholds_around_the_mean(Inputs& in, double first) {
    const double mean = mean_of(in.p, in.w), total = total_of(in.w), at = std::floor(mean);
    for (double t : {first, at, at + 0.5, std::nextafter(at, -kInf), mean, at + 1, -1.0, total,
                     std::nextafter(total, -kInf), total + 0.5, first}) {
        in.x.push_back(t);
    }
    add_special_thresholds(in);
}

void thresholds_around_the_mean(Inputs& in) { thresholds_around_the_mean(in, std::floor(mean_of(in.p, in.w)) + 0.5); }

double k_over(std::mt19937_64& rng, int denominator, int largest) {
    return static_cast<double>(1 + rng() % static_cast<unsigned>(largest)) / denominator;
}

double integer_one_to_five(std::mt19937_64& rng) { return static_cast<double>(1 + rng() % 5); }

// Weights k/10 with a threshold between tenths first.
Inputs tenths(int n, std::mt19937_64& rng) {
    Inputs in = variables(n, rng, [](std::mt19937_64& r) { return k_over(r, 10, 10); });
    thresholds_around_the_mean(in, std::floor(10 * mean_of(in.p, in.w)) / 10 + 0.05);
    return in;
}

Inputs without_variables(int n) {
    Inputs in;
    in.n = n;
    in.x = {1.0, 0.5, 2.0};
    add_special_thresholds(in);
    return in;
}

// Counts to 21 are held to the literal recursion, larger ones to the
// memoised: every family above 21 has few distinct subtrees.
constexpr int kLiteralUpTo = 21;

const Family kFamilies[] = {
    // At its top P(S > x) is far below what 1 - cdf can show: the upper
    // quantile's level from x[0] is one of those.
    {"lattice: Poisson binomial, its whole support and points between", [](std::mt19937_64& r) {
         Inputs in = variables(200, r, [](std::mt19937_64&) { return 1.0; });
         thresholds_around_the_mean(in, in.n - 3);
         for (int k = 0; k <= in.n; ++k) in.x.push_back(k);
         return in;
     }},
    {"lattice, split under an outlier: weights 1..5, p exactly 0, -0 or 1 for three in four, p[0] = -0",
     [](std::mt19937_64& r) {
         Inputs in = variables(60, r, integer_one_to_five);
         const double certain[] = {-0.0, 1.0, 0.0};
         for (std::size_t i = 0; i < in.p.size(); ++i) {
             if (i % 4 != 3) in.p[i] = certain[i % 4];
         }
         in.w.back() = 1e6 + 0.5;
         const double below = std::floor(mean_of(in.p, in.w) - in.p.back() * in.w.back());
         thresholds_around_the_mean(in, below + in.w.back());
         in.x.push_back(below);
         return in;
     }},
    {"steps: weights k/10", [](std::mt19937_64& r) { return tenths(40, r); }},
    {"steps: weights k/3", [](std::mt19937_64& r) {
         Inputs in = variables(48, r, [](std::mt19937_64& g) { return k_over(g, 3, 6); });
         thresholds_around_the_mean(in);
         return in;
     }},
    {"steps: weights 1 and 1.3 in random order", [](std::mt19937_64& r) {
         Inputs in = variables(60, r, [](std::mt19937_64& g) { return g() % 2 ? 1.0 : 1.3; });
         thresholds_around_the_mean(in);
         return in;
     }},
    {"walk: distinct real weights, x in both tails", [](std::mt19937_64& r) {
         Inputs in = variables(21, r, [](std::mt19937_64& g) { return uniform(g, 0, 3); });
         const double mean = mean_of(in.p, in.w), sd = standard_deviation_of(in.p, in.w);
         in.x = {mean - 4 * sd, mean + 4 * sd};
         return in;
     }},
    {"dense: distinct real weights of either sign, w[0] < 0", [](std::mt19937_64& r) {
         Inputs in = variables(16, r, [](std::mt19937_64& g) { return uniform(g, -2, 3); });
         in.w[0] = -1.5;
         thresholds_around_the_mean(in, mean_of(in.p, in.w));
         return in;
     }},
    {"three variables, thresholds on every partial sum", [](std::mt19937_64&) {
         Inputs in{3, {0.5, 0.25, 0.75}, {1, 2, 3}, {2.5, 3}};
         for (double t : {-0.5, 1.0, 1.5, 2.0, 4.0, 5.0, 6.0, std::nextafter(6.0, -kInf)}) in.x.push_back(t);
         add_special_thresholds(in);
         return in;
     }},
    {"one variable", [](std::mt19937_64&) {
         Inputs in{1, {0.3}, {2}, {1, 1.999, 2, 5, -0.5}};
         add_special_thresholds(in);
         return in;
     }},
    {"no variables", [](std::mt19937_64&) { return without_variables(0); }},
    {"a negative count", [](std::mt19937_64&) { return without_variables(-1); }},
    {"the least count", [](std::mt19937_64&) { return without_variables(INT_MIN); }},
    {"weights 1 with one each of +inf, -inf and NaN", [](std::mt19937_64& r) {
         Inputs in = variables(40, r, [](std::mt19937_64&) { return 1.0; });
         in.w[5] = kInf;
         in.w[17] = -kInf;
         in.w[30] = kNaNWithPayload;
         thresholds_around_the_mean(in, 12.5);
         return in;
     }},
    {"weights k/10 with +inf, -inf and NaN among them", [](std::mt19937_64& r) {
         Inputs in = tenths(40, r);
         in.w[3] = kInf;
         in.w[20] = -kInf;
         in.w[33] = kNaNWithPayload;
         return in;
     }},
    {"weights k/10, p outside [0, 1] and a NaN p", [](std::mt19937_64& r) {
         Inputs in = tenths(40, r);
         in.p[5] = 1.25;
         in.p[20] = -0.5;
         in.p[33] = kNaNWithPayload;
         return in;
     }},
    {"dense: p outside [0, 1], infinite and signalling NaN", [](std::mt19937_64& r) {
         Inputs in = variables(10, r, [](std::mt19937_64& g) { return uniform(g, 0, 3); });
         in.p[0] = 1.5;
         in.p[3] = -kInf;
         in.p[6] = kSignallingNaN;
         in.p[9] = -0.25;
         thresholds_around_the_mean(in);
         return in;
     }},
};

const double* data_or_null(const std::vector<double>& values) { return values.empty() ? nullptr : values.data(); }

using ManyEntry = int(TARNWICK_CALL*)(int, const double*, const double*, std::ptrdiff_t, const double*, double*);

// The entry at every point of `in` (thresholds or levels), which must
// succeed, write every out, and leave its inputs as they were.
std::vector<double> call(ManyEntry entry, const Inputs& in, const std::vector<double>& points) {
    const Inputs before = in;
    const std::vector<double> points_before = points;
    std::vector<double> out(points.size(), kCanary);
    EXPECT_EQ(entry(in.n, data_or_null(in.p), data_or_null(in.w), static_cast<std::ptrdiff_t>(points.size()),
                    points.data(), out.data()),
              TARNWICK_OK);
    const auto unchanged = [](const std::vector<double>& now, const std::vector<double>& was) {
        return std::equal(now.begin(), now.end(), was.begin(), was.end(),
                          [](double u, double v) { return bits_of(u) == bits_of(v); });
    };
    EXPECT_TRUE(unchanged(in.p, before.p) && unchanged(in.w, before.w) && unchanged(points, points_before))
        << "an input changed";
    return out;
}

// Each family's inputs, made from its own seed, handed to `check` on a
// thread with room for the memoised recursion's depth and the rows the
// library may take on the stack (more than a Windows main thread has).
template <class Check>
void for_every_family(Check check) {
    std::uint64_t seed = 0x636f'6d70'616e'0000u;
    for (const Family& family : kFamilies) {
        std::mt19937_64 rng(++seed);
        const Inputs in = family.make(rng);
        // GoogleTest keeps a trace per thread: this one goes where the checks run.
        ASSERT_TRUE(run_with_stack(64 << 20, [&] {
            SCOPED_TRACE(family.name);
            check(in);
        })) << family.name;
    }
}

template <Tail tail>
std::vector<double> recursion_at(const Inputs& in, const std::vector<double>& thresholds) {
    std::vector<double> values;
    if (in.n <= kLiteralUpTo) {
        for (double t : thresholds) values.push_back(literal_recursion<tail>(in.n, t, in.p.data(), in.w.data()));
    } else {
        MemoisedRecursion<tail> recursion(in.p, in.w);
        for (double t : thresholds) values.push_back(recursion(t));
    }
    return values;
}

void expect_same_bits_at_every_point(const std::vector<double>& actual, const std::vector<double>& expected,
                                     const std::vector<double>& points) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_TRUE(same_bits(actual[i], expected[i])) << "at x[" << i << "] = " << hex(points[i]);
    }
}

void check_cdf_many(const Inputs& in) {
    std::vector<double> expected;
    for (double t : in.x) expected.push_back(subr(in.n, t, data_or_null(in.p), data_or_null(in.w)));
    expect_same_bits_at_every_point(call(tarnwick_cdf_many, in, in.x), expected, in.x);
}

void check_sf_many(const Inputs& in) {
    expect_same_bits_at_every_point(call(tarnwick_sf_many, in, in.x), recursion_at<Tail::upper>(in, in.x), in.x);
}

TEST(CompanionExports, CdfManyHasSubrsBitsAtEveryThreshold) { for_every_family(check_cdf_many); }

TEST(CompanionExports, SfManyHasTheUpperRecursionsBitsAtEveryThreshold) { for_every_family(check_sf_many); }

// Values of the upper tail worked by hand, which hold the oracle to the
// header's leaves as much as the library.
TEST(CompanionExports, SfIsTheUpperTailOfTheHandWorkedCases) {
    const struct {
        const char* why;
        int n;
        std::vector<double> p, w;
        double x, expected;
    } cases[] = {
        {"P(S > 0.5) = 1 - 0.375", 2, {0.5, 0.25}, {1, 2}, 0.5, 0x1.4p-1},
        {"P(S > 2.5): both present", 2, {0.5, 0.25}, {1, 2}, 2.5, 0x1p-3},
        {"NaN threshold: every leaf p[0]", 2, {0.5, 0.25}, {1, 2}, kNaNWithPayload, 0x1p-1},
        {"the middle leaf is p[0] itself, sign and all", 1, {-0.0}, {1}, 0.5, -0.0},
        {"no variables: S = 0 is not above -0", 0, {}, {}, -0.0, 0},
        {"no variables: S = 0 is above the least negative double", 0, {}, {}, -0x1p-1074, 1},
    };
    for (const auto& c : cases) {
        double out = kCanary;
        ASSERT_EQ(tarnwick_sf_many(c.n, data_or_null(c.p), data_or_null(c.w), 1, &c.x, &out), TARNWICK_OK);
        EXPECT_TRUE(same_bits(out, c.expected)) << c.why;
    }
}

// P(S > 40) for 200 variables of p = 0.01: about 1.7e-40, where 1 - cdf is
// 0. The sum of the binomial's terms above 40, each through lgamma, is
// within some 1e-13 of it.
TEST(CompanionExports, SfKeepsADeepUpperTailThatOneMinusCdfLoses) {
    const int n = 200;
    const std::vector<double> p(n, 0.01), w(n, 1.0);
    const double x = 40;
    double sf = kCanary;
    ASSERT_EQ(tarnwick_sf_many(n, p.data(), w.data(), 1, &x, &sf), TARNWICK_OK);
    double tail = 0;
    for (int k = 41; k <= n; ++k) {
        tail += std::exp(std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) + k * std::log(0.01) +
                         (n - k) * std::log1p(-0.01));
    }
    EXPECT_TRUE(same_bits(1 - subr(n, x, p.data(), w.data()), 0.0));
    EXPECT_NEAR(sf / tail, 1, 1e-10) << hex(sf) << " against " << hex(tail);
}

// The quantiles' definitions (tarnwick_many.h) over the module's own
// tails, whose values the tests above hold to the recursion: the lower
// quantile is the least x with cdf(x) >= level (cdf(x) > 0 for level 0),
// the upper the least x with sf(x) <= level (sf(x) < 1 for level 1).
struct Quantile {
    const char* name;
    ManyEntry entry;
    ManyEntry tail;
    bool (*reached)(double value, double level);
};

const Quantile kQuantiles[] = {
    {"tarnwick_quantile_many", tarnwick_quantile_many, tarnwick_cdf_many,
     [](double value, double level) { return level > 0 ? value >= level : value > 0; }},
    {"tarnwick_upper_quantile_many", tarnwick_upper_quantile_many, tarnwick_sf_many,
     [](double value, double level) { return level < 1 ? value <= level : value < 1; }},
};

bool quantile_is_defined(const Inputs& in) {
    return in.n >= 0 && std::all_of(in.p.begin(), in.p.end(), [](double q) { return q >= 0 && q <= 1; }) &&
           std::all_of(in.w.begin(), in.w.end(), [](double v) { return std::isfinite(v); });
}

bool is_quiet_nan(double v) { return std::isnan(v) && (bits_of(v) & 0x0008'0000'0000'0000u) != 0; }

// The levels the definitions single out, values the tail takes exactly,
// and levels that are no level at all.
std::vector<double> levels_for(const Quantile& quantile, const Inputs& in) {
    std::vector<double> levels = {0.0, -0.0, 0x1p-1074, 0.5, 1 - 0x1p-53, 1.0};
    if (!in.x.empty()) levels.push_back(call(quantile.tail, in, {in.x[0]})[0]);
    for (double outside : {kNaNWithPayload, kSignallingNaN, -0x1p-1074, 0x1.0000000000001p0, kInf, -kInf}) {
        levels.push_back(outside);
    }
    return levels;
}

void check_quantiles(const Inputs& in) {
    for (const Quantile& quantile : kQuantiles) {
        SCOPED_TRACE(quantile.name);
        const std::vector<double> levels = levels_for(quantile, in);
        const std::vector<double> answers = call(quantile.entry, in, levels);
        for (std::size_t i = 0; i < levels.size(); ++i) {
            const double level = levels[i], answer = answers[i];
            const auto at = [&] { return "level " + hex(level) + ", answer " + hex(answer); };
            if (!quantile_is_defined(in) || !(level >= 0 && level <= 1)) {
                if (quantile_is_defined(in) && std::isnan(level)) {
                    EXPECT_TRUE(same_bits(answer, written_order::quiet(level))) << at();
                } else {
                    EXPECT_TRUE(is_quiet_nan(answer)) << at();
                }
                continue;
            }
            // -0 and +0 are one point, and the answer is +0.
            EXPECT_FALSE(same_bits(answer, -0.0)) << at();
            const double below = std::nextafter(answer, -kInf);
            const std::vector<double> values = call(quantile.tail, in, {answer, below});
            EXPECT_TRUE(quantile.reached(values[0], level)) << at() << ": not reached there, " << hex(values[0]);
            EXPECT_FALSE(quantile.reached(values[1], level))
                << at() << ": reached already at " << hex(below) << ", " << hex(values[1]);
        }
    }
}

TEST(CompanionExports, QuantilesMeetTheirDefinition) { for_every_family(check_quantiles); }

// Random inputs rich in special values (oracle/random_cases.h), 200 by
// default, TARNWICK_COMPANION_CASES=N for N: each at its own threshold and
// at sums of subsets of its weights and the doubles beside them, and once
// more with every p put into [0, 1] and the weights and threshold made
// finite, where the quantiles are defined.
unsigned random_case_count() {
    const char* text = std::getenv("TARNWICK_COMPANION_CASES");
    return text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : 200;
}

Inputs at_subset_sums(const Case& c, std::mt19937_64& rng) {
    Inputs in{c.n, c.p, c.w, {c.x}};
    for (int k = 0; k < 6; ++k) {
        double sum = 0;
        for (double v : c.w) {
            if (rng() % 2) sum += v;
        }
        in.x.push_back(k % 3 == 0 ? sum : std::nextafter(sum, k % 3 == 1 ? kInf : -kInf));
    }
    return in;
}

Case where_quantiles_are_defined(Case c) {
    for (double& q : c.p) {
        if (!(q >= 0 && q <= 1)) q = 0.5;
    }
    return with_finite_weights_and_threshold(c);
}

TEST(CompanionExports, EveryCheckHoldsOnRandomInputs) {
    CaseGenerator generator(0x636f'6d70'616e'0100u);
    std::mt19937_64 rng(0x636f'6d70'616e'0101u);
    const unsigned count = random_case_count();
    for (unsigned i = 0; i < count; ++i) {
        const Case drawn = generator.next(8);
        for (const Case& c : {drawn, where_quantiles_are_defined(drawn)}) {
            SCOPED_TRACE(describe(c));
            const Inputs in = at_subset_sums(c, rng);
            check_cdf_many(in);
            check_sf_many(in);
            check_quantiles(in);
        }
    }
}

const ManyEntry kEntries[] = {tarnwick_cdf_many, tarnwick_sf_many, tarnwick_quantile_many,
                              tarnwick_upper_quantile_many};

// m <= 0 reads nothing (x is null) and writes nothing; m doubles that no
// array can hold are refused before anything is read.
TEST(CompanionExports, CountsThatServeNothingWriteNothing) {
    const double p[] = {0.5, 0.25}, w[] = {1, 2};
    const struct {
        std::ptrdiff_t m;
        int code;
    } counts[] = {{0, TARNWICK_OK}, {-1, TARNWICK_OK}, {PTRDIFF_MIN, TARNWICK_OK},
                  {PTRDIFF_MAX, TARNWICK_TOO_MANY}};
    for (const ManyEntry entry : kEntries) {
        for (const auto& count : counts) {
            double out[2] = {kCanary, kCanary};
            EXPECT_EQ(entry(2, p, w, count.m, nullptr, out), count.code) << "m = " << count.m;
            EXPECT_TRUE(same_bits(out[0], kCanary) && same_bits(out[1], kCanary)) << "m = " << count.m;
        }
    }
}

}  // namespace
}  // namespace tarnwick::test
