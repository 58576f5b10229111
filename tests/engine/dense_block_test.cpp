// The dense enumeration on every kernel this CPU runs, held to the literal
// recursion bit for bit.
#include "engine/dense_block.h"

#include "oracle/literal_recursion.h"
#include "oracle/random_cases.h"
#include "support/instruction_sets.h"
#include "support/same_bits.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace tarnwick::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A few counts past the block, so that every run meets the scalar fallback
// of small blocks, counts that spread over the lanes, whole blocks and the
// recursion above them.
constexpr int kMaxCount = engine::kBlockLevels + 5;

double expected_for(const Case& c) { return literal_recursion(c.n, c.x, c.p.data(), c.w.data()); }

class DenseKernel : public EveryKernelTable {
protected:
    double evaluate(const Case& c) const {
        return engine::enumerate_densely_with(kernels(), c.n, c.x, c.p.data(), c.w.data());
    }
};
TEST_P(DenseKernel, MatchesTheLiteralRecursionOnRandomInputs) {
    CaseGenerator generator(0x6465'6e73'6562'6c6b);
    int mismatches = 0;
    for (int i = 0; i < 5000 && mismatches < 5; ++i) {
        const Case c = generator.next(kMaxCount);
        const auto same = same_bits(evaluate(c), expected_for(c));
        if (!same) ++mismatches;
        EXPECT_TRUE(same) << describe(c);
    }
}

// Variables 0, 1 and 2 as given; from 3 on p[i] = 1/(i + 2) and
// w[i] = 2^-(i + 1). The weights of variables 1 up are distinct powers of
// two, so every leaf has a threshold of its own, and with x = 0.3 those
// thresholds run from below 0 to above w[0] = 0.125: a leaf paired with the
// wrong partner moves the result.
struct Pattern {
    const char* why;
    double x;
    double p[3], w[3];
};

const Pattern kPatterns[] = {
    {"distinct leaf thresholds: each absent value paired with its own present one", 0.3,
     {0.5, 0.25, 0.75}, {0.125, 0.25, 0.125}},
    {"NaN threshold: every leaf is 1 - p[0]", kNaN, {0.5, 0.25, 0.75}, {0.125, 0.25, 0.125}},
    {"-0 threshold: the leaf with nothing present is not below zero", -0.0,
     {0.5, 0.25, 0.75}, {0.125, 0.25, 0.125}},
    {"negative w[0]: below zero wins over reaching w[0]", 0.3, {0.5, 0.25, 0.75}, {-0.125, 0.25, 0.125}},
    {"NaN w[0]: no leaf reaches it", 0.3, {0.5, 0.25, 0.75}, {kNaN, 0.25, 0.125}},
    {"NaN weight of variable 1, which the pair step subtracts", 0.3, {0.5, 0.25, 0.75}, {0.125, kNaN, 0.125}},
    {"NaN weight of variable 2: in the lanes, the doubling or the recursion, by count", 0.3,
     {0.5, 0.25, 0.75}, {0.125, 0.25, kNaN}},
    {"infinite p[1], every leaf below zero: inf times a leaf of 0 is NaN, not 0", -1,
     {0.5, kInf, 0.75}, {0.125, 0.25, 0.125}},
    {"NaNs of different payloads in p: which one survives depends on the operands' order", 0.3,
     {from_bits(0x7ff8000000000001), from_bits(0xfff8000000000002), from_bits(0x7ff0000000000003)},
     {0.125, 0.25, 0.125}},
};

Case from_pattern(const Pattern& pattern, int count) {
    Case c;
    c.n = count;
    c.x = pattern.x;
    for (int i = 0; i < count; ++i) {
        c.p.push_back(i < 3 ? pattern.p[i] : 1.0 / (i + 2));
        c.w.push_back(i < 3 ? pattern.w[i] : std::ldexp(1.0, -(i + 1)));
    }
    return c;
}

// Each pattern at every count, so that variables 0 to 2 pass through every
// part of the evaluation in turn: leaf, pair step, doubling, lanes, recursion.
TEST_P(DenseKernel, MatchesTheLiteralRecursionOnPatternsAtEveryCount) {
    for (const Pattern& pattern : kPatterns) {
        for (int count = 1; count <= kMaxCount; ++count) {
            const Case c = from_pattern(pattern, count);
            EXPECT_TRUE(same_bits(evaluate(c), expected_for(c))) << pattern.why << "\n" << describe(c);
        }
    }
}

// The invalid flag (0 * inf, inf - inf) marks an operation with no defined
// result, the overflow flag a finite one rounded to infinity. A kernel that
// computed what the recursion does not, a lane pairing children that are
// not siblings or a leaf product of a class no leaf is in, could raise them
// where the recursion raises neither. (Not tested with signalling NaNs: the
// compilers' default floating-point model lets them compute 1 - p[0] ahead
// of the leaf's comparisons, and clang does.)
int raised_flags(const std::function<double()>& evaluate) {
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile double result = evaluate();
    static_cast<void>(result);
    return std::fetestexcept(FE_INVALID | FE_OVERFLOW);
}

// Variables 0 and 1 as given, then p = 0.5 and w = 0, but for p = 1 and
// w = 5 at one level j >= 2 where the family moves it through every level.
struct FlagFamily {
    const char* why;
    double x;
    double p0, p1, w0, w1;
    bool level_moves;
};

const FlagFamily kFlagFamilies[] = {
    // Leaf pairs at 16 are 0, at 11 (w = 5 at level j subtracted) inf; at j,
    // q = 1 gives 0 * 0 + 1 * inf, while a lane pairing the two present
    // children computes 0 * inf.
    {"q = 1 at each level over an absent child of 0 and a present one of inf", 16, -1e300, 1e300, 10, 2, true},
    // Leaves 1 (at 11) and 1 - 2 = -1 (at 9), never 0: -inf * 1 + inf * -1.
    {"infinite p[1] where no leaf is below zero: no factor times 0", 11, 2, kInf, 10, 2, false},
    // With w[0] = 0 every leaf at a number is 0 or 1, never 1 - p[0].
    {"1 - p[1] = 0 and an infinite 1 - p[0] where no leaf is in the middle: no 0 * inf", 1, -kInf, 1, 0, 2,
     false},
    {"factors of 1e300 and 1 - p[0] = 1e300 where no leaf is in the middle: no product overflows", 1, -1e300,
     1e300, 0, 2, false},
};

Case flag_case(const FlagFamily& family, int n, int j) {
    Case c;
    c.n = n;
    c.x = family.x;
    for (int i = 0; i < n; ++i) {
        c.p.push_back(i == 0 ? family.p0 : i == 1 ? family.p1 : i == j ? 1.0 : 0.5);
        c.w.push_back(i == 0 ? family.w0 : i == 1 ? family.w1 : i == j ? 5.0 : 0.0);
    }
    return c;
}

// Every count through the block and two above it, j at every level.
std::vector<Case> flag_cases(const FlagFamily& family) {
    std::vector<Case> cases;
    for (int n = 2; n <= engine::kBlockLevels + 2; ++n) {
        if (!family.level_moves) cases.push_back(flag_case(family, n, -1));
        for (int j = 2; family.level_moves && j < n; ++j) cases.push_back(flag_case(family, n, j));
    }
    return cases;
}

TEST_P(DenseKernel, RaisesInvalidOrOverflowOnlyWhereTheRecursionDoes) {
    for (const FlagFamily& family : kFlagFamilies) {
        for (const Case& c : flag_cases(family)) {
            const int recursion_raises = raised_flags([&] { return expected_for(c); });
            EXPECT_EQ(raised_flags([&] { return evaluate(c); }) & ~recursion_raises, 0) << family.why << "\n"
                                                                                         << describe(c);
            EXPECT_TRUE(same_bits(evaluate(c), expected_for(c))) << family.why << "\n" << describe(c);
        }
    }
}

TARNWICK_FOR_EVERY_KERNEL_TABLE(DenseKernel);

// The engine's own CPUID and XGETBV reading against the compiler runtime's,
// which checks the same CPU bits and operating-system support.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
TEST(KernelSupport, AgreesWithTheCompilerRuntime) {
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") != 0;
    EXPECT_EQ(engine::cpu_runs(engine::InstructionSet::avx2), avx2);
    EXPECT_EQ(engine::cpu_runs(engine::InstructionSet::avx512f), avx2 && __builtin_cpu_supports("avx512f") != 0);
}
#endif

}  // namespace
}  // namespace tarnwick::test
