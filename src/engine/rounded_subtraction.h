// Inverting one rounded subtraction. For a finite weight a, t -> fl(t - a)
// is non-decreasing on [-inf, +inf]: the exact difference is increasing and
// round-to-nearest (overflow to infinity included) is monotone. So for any s
// the set {t : fl(t - a) >= s} is an up-set of the doubles, and its least
// element is a breakpoint: t >= breakpoint exactly when fl(t - a) >= s.
// Composing these inverses along a chain of subtractions gives the exact
// threshold at which any leaf of the recursion changes class.
#pragma once

#include "bit_operations.h"
#include "tail.h"

#include <cstdint>
#include <limits>

namespace tarnwick::TARNWICK_ENGINE {

// The doubles from -inf to +inf, NaN excluded, as increasing unsigned keys
// (-0 and +0 adjacent, -0 first).
inline std::uint64_t order_key(double value) noexcept {
    const std::uint64_t bits = bits_of(value);
    return (bits >> 63) ? ~bits : bits | 0x8000'0000'0000'0000u;
}

inline double from_order_key(std::uint64_t key) noexcept {
    return from_bits((key >> 63) ? key & 0x7fff'ffff'ffff'ffffu : ~key);
}

// The keys of -inf and +inf; those beyond are NaNs, and never evaluated (an
// operation on a NaN would raise the invalid flag).
inline constexpr std::uint64_t kLowestKey = 0x000f'ffff'ffff'ffffu;
inline constexpr std::uint64_t kHighestKey = 0xfff0'0000'0000'0000u;

// Whether t = from_order_key(key) satisfies fl(t - a) >= s.
inline bool reaches(std::uint64_t key, double s, double a) noexcept { return from_order_key(key) - a >= s; }

// The least key that reaches, by galloping from `guess` and then bisecting.
inline double least_minuend_searched(double s, double a, std::uint64_t guess) noexcept {
    const std::uint64_t lowest = kLowestKey, highest = kHighestKey;
    std::uint64_t yes, no;  // reaches(yes) and !reaches(no), no < yes
    if (reaches(guess, s, a)) {
        yes = guess;
        for (std::uint64_t step = 1;; step *= 2) {
            const std::uint64_t probe = yes - lowest > step ? yes - step : lowest;
            if (!reaches(probe, s, a)) { no = probe; break; }
            yes = probe;
        }
    } else {
        no = guess;
        for (std::uint64_t step = 1;; step *= 2) {
            const std::uint64_t probe = highest - no > step ? no + step : highest;
            if (reaches(probe, s, a)) { yes = probe; break; }
            no = probe;
        }
    }
    while (yes - no > 1) {
        const std::uint64_t middle = no + (yes - no) / 2;
        (reaches(middle, s, a) ? yes : no) = middle;
    }
    return from_order_key(yes);
}

// The least double t with fl(t - a) >= s, for finite a and s > -inf (s not
// NaN). Exists because fl(+inf - a) = +inf >= s; it is > -inf because
// fl(-inf - a) = -inf < s. The guess g = fl(s + a) is nearly always the
// answer or the double above it, and since `reaches` is monotone in the
// key, either is proved by its neighbour below: g is the least when it
// reaches and its predecessor does not, g's successor when g does not and
// the successor does. The three tests are made together and the choice is
// a select, so the common case has no branch that depends on the data;
// otherwise a search from g. At g = -inf, which never reaches, the
// neighbour below is not used; at g = +inf, which always does, the one
// above is not; each is g itself there rather than a NaN.
inline double least_minuend(double s, double a) noexcept {
    const std::uint64_t guess = order_key(s + a);
    const bool guess_reaches = reaches(guess, s, a);
    const bool below_reaches = reaches(guess > kLowestKey ? guess - 1 : guess, s, a);
    const bool above_reaches = reaches(guess < kHighestKey ? guess + 1 : guess, s, a);
    const bool proved = guess_reaches ? !below_reaches : above_reaches;
    if (proved) return from_order_key(guess_reaches ? guess : guess + 1);
    return least_minuend_searched(s, a, guess);
}

}  // namespace tarnwick::TARNWICK_ENGINE
