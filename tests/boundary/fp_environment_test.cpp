// The result does not depend on the calling thread's floating-point mode, and
// the caller gets its mode back. Built with -frounding-math so the reference
// computed here under a changed mode is really computed in that mode.
#include "oracle/literal_recursion.h"
#include "oracle/random_cases.h"
#include "support/bits.h"

#include <tarnwick.h>

#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#define TARNWICK_TEST_MXCSR 1
#endif

namespace tarnwick::test {
namespace {

// What a caller could observe of its own mode; the sticky flags excluded.
struct ModeState {
    int rounding = std::fegetround();
#if defined(__GLIBC__)
    int traps = fegetexcept();
#endif
#if defined(TARNWICK_TEST_MXCSR)
    unsigned control = _mm_getcsr() & ~0x3Fu;
#endif
    bool operator==(const ModeState& other) const { return std::memcmp(this, &other, sizeof *this) == 0; }
};

struct Mode {
    const char* name;
    void (*enter)();
    bool can_run_the_reference;  // false where the reference itself would trap
};

const Mode kModes[] = {
    {"upward rounding", [] { std::fesetround(FE_UPWARD); }, true},
    {"downward rounding", [] { std::fesetround(FE_DOWNWARD); }, true},
    {"rounding toward zero", [] { std::fesetround(FE_TOWARDZERO); }, true},
#if defined(TARNWICK_TEST_MXCSR)
    // What loading any library built with fast-math does to a process.
    {"flush-to-zero and denormals-are-zero", [] { _mm_setcsr(_mm_getcsr() | 0x8040u); }, true},
#endif
#if defined(__GLIBC__)
    {"invalid, divide-by-zero and overflow trapping",
     [] { feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW); }, false},
#endif
};

std::vector<Case> mode_sensitive_cases() {
    std::vector<Case> cases;
    // A subnormal result: 0x1p-1060 * 1, which flush-to-zero turns into 0.
    cases.push_back({2, 0, {1, 0x1p-1060}, {2, -5}});
    // A probability of 0.1 makes 1 - q inexact, so every rounding mode shows.
    cases.push_back({3, 2.5, {0.1, 0.1, 0.1}, {1, 1, 1}});
    CaseGenerator generator(21);
    for (int i = 0; i < 300; ++i) cases.push_back(generator.next(10));
    return cases;
}

class FpEnvironment : public ::testing::Test {
protected:
    void SetUp() override { std::fegetenv(&default_environment_); }
    void TearDown() override { std::fesetenv(&default_environment_); }
    std::fenv_t default_environment_;
};

TEST_F(FpEnvironment, ResultIgnoresTheCallersModeWhichIsRestored) {
    const std::vector<Case> cases = mode_sensitive_cases();
    std::vector<std::uint64_t> expected;
    for (const Case& c : cases) expected.push_back(bits_of(subr(c.n, c.x, c.p.data(), c.w.data())));

    for (const Mode& mode : kModes) {
        mode.enter();
        const ModeState before;
        bool reference_moved = false;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            double out = 0;
            cdf(&c.n, &c.x, c.p.data(), c.w.data(), &out);
            EXPECT_EQ(bits_of(subr(c.n, c.x, c.p.data(), c.w.data())), expected[i]) << mode.name << "\n" << describe(c);
            EXPECT_EQ(bits_of(out), expected[i]) << mode.name << "\n" << describe(c);
            if (mode.can_run_the_reference) {
                reference_moved |= bits_of(literal_recursion(c.n, c.x, c.p.data(), c.w.data())) != expected[i];
            }
        }
        EXPECT_TRUE(ModeState{} == before) << mode.name << ": the caller's mode was not restored";
        // The cases would catch a missing switch: in this mode plain
        // arithmetic gives other bits for at least one of them.
        if (mode.can_run_the_reference) {
            EXPECT_TRUE(reference_moved) << mode.name;
        }
        std::fesetenv(&default_environment_);
    }
}

// The evaluation's sticky flags reach the caller, as they would in the
// default mode, where the library does not touch the environment at all.
TEST_F(FpEnvironment, FlagsRaisedByTheEvaluationAreKept) {
    const double p[] = {0.1, 0.3}, w[] = {1, 1};
    for (const Mode& mode : kModes) {
        mode.enter();
        std::feclearexcept(FE_ALL_EXCEPT);
        subr(2, 1.5, p, w);
        EXPECT_NE(std::fetestexcept(FE_INEXACT), 0) << mode.name;
        std::fesetenv(&default_environment_);
    }
}

}  // namespace
}  // namespace tarnwick::test
