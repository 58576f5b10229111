// The dense enumeration on every kernel this CPU runs, held to the literal
// recursion bit for bit.
#include "engine/dense_block.h"

#include "oracle/literal_recursion.h"
#include "oracle/random_cases.h"
#include "support/same_bits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

namespace tarnwick::engine {

// How GoogleTest shows the parameter in test names and messages.
void PrintTo(Kernel kernel, std::ostream* out) {
    switch (kernel) {
        case Kernel::scalar: *out << "scalar"; return;
        case Kernel::avx2: *out << "avx2"; return;
        case Kernel::avx512: *out << "avx512"; return;
    }
}

}  // namespace tarnwick::engine

namespace tarnwick::test {
namespace {

using engine::Kernel;

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A few counts past the block, so that every run meets the scalar fallback
// of small blocks, counts that spread over the lanes, whole blocks and the
// recursion above them.
constexpr int kMaxCount = engine::kBlockLevels + 5;

double expected_for(const Case& c) { return literal_recursion(c.n, c.x, c.p.data(), c.w.data()); }

class DenseKernel : public ::testing::TestWithParam<Kernel> {
protected:
    void SetUp() override {
        if (!engine::kernel_supported(GetParam()))
            GTEST_SKIP() << "this CPU does not run the " << ::testing::PrintToString(GetParam()) << " kernel";
    }
    double evaluate(const Case& c) const {
        return engine::enumerate_densely_with(GetParam(), c.n, c.x, c.p.data(), c.w.data());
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

INSTANTIATE_TEST_SUITE_P(Kernels, DenseKernel, ::testing::Values(Kernel::scalar, Kernel::avx2, Kernel::avx512),
                         [](const ::testing::TestParamInfo<Kernel>& kernel) {
                             return ::testing::PrintToString(kernel.param);
                         });

// The engine's own CPUID and XGETBV reading against the compiler runtime's,
// which checks the same CPU bits and operating-system support.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
TEST(KernelSupport, AgreesWithTheCompilerRuntime) {
    __builtin_cpu_init();
    EXPECT_EQ(engine::kernel_supported(Kernel::avx2), __builtin_cpu_supports("avx2") != 0);
    EXPECT_EQ(engine::kernel_supported(Kernel::avx512), __builtin_cpu_supports("avx512f") != 0);
}
#endif

}  // namespace
}  // namespace tarnwick::test
