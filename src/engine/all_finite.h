// Whether v[0..n-1] are all finite.
#pragma once

#include "bit_operations.h"
#include "tail.h"

#include <cstdint>

namespace tarnwick::TARNWICK_ENGINE {

// A double is finite exactly where its exponent field is not all ones, so
// adding 1 to that field carries into the sign's bit only for infinities
// and NaNs. With no branch per value the loop may take a vector of values
// at a time; read from the bits, it raises no flag.
inline bool all_finite(int n, const double* v) noexcept {
    constexpr std::uint64_t kExponent = 0x7ff0'0000'0000'0000u, kExponentOne = std::uint64_t{1} << 52;
    std::uint64_t carried = 0;
    for (int i = 0; i < n; ++i) carried |= (bits_of(v[i]) & kExponent) + kExponentOne;
    return (carried >> 63) == 0;
}

}  // namespace tarnwick::TARNWICK_ENGINE
