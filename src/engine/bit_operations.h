// Bit-level views of doubles and the two bit scans the engine needs, written
// once and portably (the GCC/clang builtins have other names under MSVC).
#pragma once

#include "tail.h"

#include <cstdint>
#include <cstring>

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace tarnwick::TARNWICK_ENGINE {

inline std::uint64_t bits_of(double value) noexcept {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline double from_bits(std::uint64_t bits) noexcept {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline bool same_bits(double a, double b) noexcept { return bits_of(a) == bits_of(b); }

// Whether each of values[0..count) has the bits of `value`.
inline bool all_same_bits(const double* values, std::int64_t count, double value) noexcept {
    for (std::int64_t i = 0; i < count; ++i) {
        if (!same_bits(values[i], value)) return false;
    }
    return true;
}

// 2^e for -1022 <= e <= 1023, from its bits: ldexp is a call into libm,
// whose 32-bit x86 build computes on x87.
inline double power_of_two(int e) noexcept {
    return from_bits(static_cast<std::uint64_t>(e + 1023) << 52);
}

// Trailing zero bits of v != 0.
inline int trailing_zeros(std::uint64_t v) noexcept {
#if defined(_MSC_VER) && !defined(__clang__)
    unsigned long index;
#if defined(_M_X64) || defined(_M_ARM64)
    _BitScanForward64(&index, v);
#else
    if (static_cast<std::uint32_t>(v) != 0) {
        _BitScanForward(&index, static_cast<std::uint32_t>(v));
    } else {
        _BitScanForward(&index, static_cast<std::uint32_t>(v >> 32));
        index += 32;
    }
#endif
    return static_cast<int>(index);
#else
    return __builtin_ctzll(v);
#endif
}

// The number of bits needed to write v: 0 for 0, else 1 + the highest set bit.
inline int bit_width(std::uint64_t v) noexcept {
    if (v == 0) return 0;
#if defined(_MSC_VER) && !defined(__clang__)
    unsigned long index;
#if defined(_M_X64) || defined(_M_ARM64)
    _BitScanReverse64(&index, v);
#else
    if ((v >> 32) != 0) {
        _BitScanReverse(&index, static_cast<std::uint32_t>(v >> 32));
        index += 32;
    } else {
        _BitScanReverse(&index, static_cast<std::uint32_t>(v));
    }
#endif
    return static_cast<int>(index) + 1;
#else
    return 64 - __builtin_clzll(v);
#endif
}

}  // namespace tarnwick::TARNWICK_ENGINE
