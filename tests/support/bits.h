// Results are compared as 64-bit patterns: == would call -0 equal to +0 and a
// NaN unequal to itself, and the contract is the bits.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace tarnwick::test {

inline std::uint64_t bits_of(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline double from_bits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// %a, and the raw pattern too so that NaN payloads and signs show.
inline std::string hex(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%a [%016llx]", value,
                  static_cast<unsigned long long>(bits_of(value)));
    return text;
}

}  // namespace tarnwick::test
