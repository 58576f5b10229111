// The results of both modules do not depend on the calling thread's
// floating-point mode, and the caller gets its mode back. Built with
// -frounding-math so that the plain arithmetic computed here under a
// changed mode is really computed in that mode.
#include "oracle/literal_recursion.h"
#include "oracle/random_cases.h"
#include "support/bits.h"

#include <tarnwick.h>
#include <tarnwick_many.h>

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <iterator>
#include <limits>
#include <ostream>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#define TARNWICK_TEST_MXCSR 1
#endif

namespace tarnwick::test {
namespace {

// The mode registers, read and written here independently of the library.
#if defined(__aarch64__)
std::uint64_t fpcr() {
    std::uint64_t value;
    __asm__ volatile("mrs %0, fpcr" : "=r"(value));
    return value;
}

// False where the processor, or its emulator, does not keep the bits.
bool set_fpcr_bits(std::uint64_t bits) {
    const std::uint64_t value = fpcr() | bits;
    __asm__ volatile("msr fpcr, %0" : : "r"(value) : "memory");
    return (fpcr() & bits) == bits;
}
#endif

#if defined(__s390x__)
constexpr unsigned kFpcFlags = 0x00F8'0000;
constexpr unsigned kFpcBinaryRounding = 0x7;
#endif

// What a caller could observe of its own mode; the sticky flags excluded.
std::vector<std::uint64_t> observable_mode() {
    std::vector<std::uint64_t> mode{static_cast<std::uint64_t>(std::fegetround())};
#if defined(__GLIBC__)
    mode.push_back(static_cast<std::uint64_t>(fegetexcept()));
#endif
#if defined(TARNWICK_TEST_MXCSR)
    mode.push_back(_mm_getcsr() & ~0x3Fu);
#elif defined(__aarch64__)
    mode.push_back(fpcr());
#elif defined(__s390x__)
    mode.push_back(__builtin_s390_efpc() & ~kFpcFlags);
#endif
    return mode;
}

struct Mode {
    const char* name;
    bool (*enter)();                // false where the thread cannot be put in the mode
    bool can_run_plain_arithmetic;  // false where the test's own arithmetic would trap
};

void PrintTo(const Mode& mode, std::ostream* out) { *out << mode.name; }

const Mode kModes[] = {
    {"UpwardRounding", [] { return std::fesetround(FE_UPWARD) == 0; }, true},
    {"DownwardRounding", [] { return std::fesetround(FE_DOWNWARD) == 0; }, true},
    {"RoundingTowardZero", [] { return std::fesetround(FE_TOWARDZERO) == 0; }, true},
#if defined(TARNWICK_TEST_MXCSR)
    // What loading any library built with fast-math does to a process.
    {"FlushToZeroAndDenormalsAreZero", [] { _mm_setcsr(_mm_getcsr() | 0x8040u); return true; }, true},
#elif defined(__aarch64__)
    // FPCR.FZ, which a library built with fast-math sets when it is loaded.
    {"FlushToZero", [] { return set_fpcr_bits(1u << 24); }, true},
    // FPCR.DN: every NaN result the default NaN, whatever the operands.
    {"DefaultNaN", [] { return set_fpcr_bits(1u << 25); }, true},
#elif defined(__s390x__)
    // The binary rounding mode 7, which fesetround cannot set.
    {"RoundingToPrepareForShorterPrecision",
     [] {
         __builtin_s390_sfpc(__builtin_s390_efpc() | kFpcBinaryRounding);
         return (__builtin_s390_efpc() & kFpcBinaryRounding) == kFpcBinaryRounding;
     },
     true},
#endif
#if defined(__GLIBC__)
    {"InvalidDivideByZeroAndOverflowTrapping",
     [] { return feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW) != -1; }, false},
#endif
};

std::vector<Case> mode_sensitive_cases() {
    std::vector<Case> cases;
    // A subnormal result: 0x1p-1060 * 1, which flush-to-zero turns into 0.
    cases.push_back({2, 0, {1, 0x1p-1060}, {2, -5}});
    // A probability of 0.1 makes 1 - q inexact, so every rounding mode shows.
    cases.push_back({3, 2.5, {0.1, 0.1, 0.1}, {1, 1, 1}});
    // NaNs with payloads, which the default-NaN mode would all replace.
    CaseGenerator generator(21);
    for (int i = 0; i < 300; ++i) cases.push_back(generator.next(10));
    return cases;
}

// Every entry of both modules on one case: subr, cdf, and the companion's
// four, the quantiles at the case's cdf value as their level.
std::vector<std::uint64_t> every_entry(const Case& c) {
    const double* p = c.p.data();
    const double* w = c.w.data();
    double by_reference = 0;
    cdf(&c.n, &c.x, p, w, &by_reference);
    const double level = subr(c.n, c.x, p, w);
    double many[4] = {};
    tarnwick_cdf_many(c.n, p, w, 1, &c.x, &many[0]);
    tarnwick_sf_many(c.n, p, w, 1, &c.x, &many[1]);
    tarnwick_quantile_many(c.n, p, w, 1, &level, &many[2]);
    tarnwick_upper_quantile_many(c.n, p, w, 1, &level, &many[3]);
    return {bits_of(level), bits_of(by_reference), bits_of(many[0]), bits_of(many[1]), bits_of(many[2]),
            bits_of(many[3])};
}

// inf - inf at the root raises invalid, 1 - 0.1 inexact; neither underflow;
// in either tail.
const Case kInvalidOperation{3, 1.5, {0.1, 0.3, std::numeric_limits<double>::infinity()}, {1, 1, 1}};

struct Evaluation {
    const char* name;
    void (*run)(const Case& c);
};

const Evaluation kEvaluations[] = {
    {"subr", [](const Case& c) { subr(c.n, c.x, c.p.data(), c.w.data()); }},
    {"tarnwick_sf_many",
     [](const Case& c) {
         double out;
         tarnwick_sf_many(c.n, c.p.data(), c.w.data(), 1, &c.x, &out);
     }},
};

int flags_raised_by(const Evaluation& evaluation, const Case& c) {
    std::feclearexcept(FE_ALL_EXCEPT);
    evaluation.run(c);
    return std::fetestexcept(FE_ALL_EXCEPT);
}

// Each test runs in one mode, entered in SetUp after what the default mode
// gives has been computed.
class FpEnvironment : public ::testing::TestWithParam<Mode> {
protected:
    void SetUp() override {
        std::fegetenv(&default_environment_);
        for (const Case& c : cases_) {
            library_bits_.push_back(every_entry(c));
            plain_bits_.push_back(bits_of(host_recursion(c.n, c.x, c.p.data(), c.w.data())));
        }
        for (const Evaluation& evaluation : kEvaluations) {
            default_flags_.push_back(flags_raised_by(evaluation, kInvalidOperation));
        }
        if (!GetParam().enter()) {
            GTEST_SKIP() << GetParam().name << " cannot be entered: this processor, or its emulator, does not keep the mode";
        }
    }
    void TearDown() override { std::fesetenv(&default_environment_); }

    std::fenv_t default_environment_;
    const std::vector<Case> cases_ = mode_sensitive_cases();
    std::vector<std::vector<std::uint64_t>> library_bits_;
    std::vector<std::uint64_t> plain_bits_;
    std::vector<int> default_flags_;
};

TEST_P(FpEnvironment, ResultIgnoresTheCallersModeWhichIsRestored) {
    const std::vector<std::uint64_t> mode_before = observable_mode();
    bool plain_arithmetic_moved = false;
    for (std::size_t i = 0; i < cases_.size(); ++i) {
        const Case& c = cases_[i];
        EXPECT_EQ(every_entry(c), library_bits_[i]) << describe(c);
        if (GetParam().can_run_plain_arithmetic) {
            plain_arithmetic_moved |= bits_of(host_recursion(c.n, c.x, c.p.data(), c.w.data())) != plain_bits_[i];
        }
    }
    EXPECT_EQ(observable_mode(), mode_before) << "the caller's mode was not restored";
    // The cases would catch a missing switch: in this mode plain arithmetic
    // gives other bits for at least one of them.
    if (GetParam().can_run_plain_arithmetic) {
        EXPECT_TRUE(plain_arithmetic_moved);
    }
}

// The flags the evaluation raises reach the caller exactly as in the default
// mode, where the library does not touch the environment at all; they are
// set, not raised, so a caller that traps invalid gets no trap; and the
// caller's own flags stay.
TEST_P(FpEnvironment, FlagsAreTheDefaultModesSetWithoutTrapping) {
    for (std::size_t i = 0; i < std::size(kEvaluations); ++i) {
        SCOPED_TRACE(kEvaluations[i].name);
        ASSERT_NE(default_flags_[i] & FE_INVALID, 0) << "the case must raise a flag that can trap";
        ASSERT_EQ(default_flags_[i] & FE_UNDERFLOW, 0) << "the caller's own flag must be one the case does not raise";
        std::feclearexcept(FE_ALL_EXCEPT);
        std::feraiseexcept(FE_UNDERFLOW);
        kEvaluations[i].run(kInvalidOperation);
        EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), default_flags_[i] | FE_UNDERFLOW);
    }
}

INSTANTIATE_TEST_SUITE_P(CallerModes, FpEnvironment, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<Mode>& mode) { return std::string(mode.param.name); });

}  // namespace
}  // namespace tarnwick::test
