// The assertion every test compares results with: equal 64-bit patterns.
#pragma once

#include "support/bits.h"

#include <gtest/gtest.h>

namespace tarnwick::test {

inline ::testing::AssertionResult same_bits(double actual, double expected) {
    if (bits_of(actual) == bits_of(expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << hex(actual) << ", expected " << hex(expected);
}

}  // namespace tarnwick::test
