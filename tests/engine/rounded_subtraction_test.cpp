// least_minuend is exact: it returns the very double at which fl(t - a)
// reaches s, not an approximation of s + a.
#include "engine/rounded_subtraction.h"
#include "support/same_bits.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <random>

namespace tarnwick::test {
namespace {

using engine::least_minuend;
constexpr double kInf = std::numeric_limits<double>::infinity();

// r is the least t with fl(t - a) >= s: it reaches, its predecessor does not.
::testing::AssertionResult is_least_minuend(double r, double s, double a) {
    if (!(r - a >= s)) return ::testing::AssertionFailure() << hex(r) << " - " << hex(a) << " < " << hex(s);
    const double before = std::nextafter(r, -kInf);
    if (before - a >= s)
        return ::testing::AssertionFailure() << "a smaller " << hex(before) << " reaches " << hex(s) << " - " << hex(a);
    return ::testing::AssertionSuccess();
}

const double kTargets[] = {0.0, -0.0, 1.0, 0.1, -0.1, 0x1p-1074, -0x1p-1074, 1e308, -1e308, kInf, 0x1.fffffffffffffp-1};
const double kWeights[] = {0.0, -0.0, 1.0, -1.0, 0.1, 3.0, 1e308, -1e308, 0x1p-1074, 0x1p-1022, 1e-300, 0x1p52, 2.5};

TEST(RoundedSubtraction, LeastMinuendOnSpecialValues) {
    for (double s : kTargets) {
        for (double a : kWeights) {
            EXPECT_TRUE(is_least_minuend(least_minuend(s, a), s, a)) << "s=" << hex(s) << " a=" << hex(a);
        }
    }
}

// Out of line, so that the flags are read after every subtraction in it;
// the operands read through volatile, so that none is folded at compile time.
[[gnu::noinline]] double sum_of_least_minuends() {
    double sum = 0;
    for (double target : kTargets) {
        for (double weight : kWeights) {
            volatile double s = target, a = weight;
            sum += least_minuend(s, a);
        }
    }
    return sum;
}

// The search steps over the ordered doubles and stops at +-inf: a NaN
// beyond them would raise the invalid flag, where s + a overflows or s is
// infinite.
TEST(RoundedSubtraction, LeastMinuendRaisesNoInvalidFlag) {
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile double sum = sum_of_least_minuends();
    static_cast<void>(sum);
    EXPECT_FALSE(std::fetestexcept(FE_INVALID));
}

TEST(RoundedSubtraction, LeastMinuendOnRandomOperands) {
    std::mt19937_64 rng(31);
    std::uniform_real_distribution<double> mantissa(-2, 2);
    std::uniform_int_distribution<int> exponent(-60, 60);
    for (int i = 0; i < 20000; ++i) {
        const double s = std::ldexp(mantissa(rng), exponent(rng));
        const double a = std::ldexp(mantissa(rng), exponent(rng));
        ASSERT_TRUE(is_least_minuend(least_minuend(s, a), s, a)) << "s=" << hex(s) << " a=" << hex(a);
    }
}

}  // namespace
}  // namespace tarnwick::test
