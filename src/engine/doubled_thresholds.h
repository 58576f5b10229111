// The one order in which a block of the recursion keeps its subtrees, for
// the dense blocks (dense_block.cpp, dense_block_lanes.inc) and the walk's
// blocks of lookups (walk_block.h, walk_block_avx2.cpp).
//
// A block of L levels at threshold t, over variables v_0 > v_1 > ... > v_(L-1)
// (the highest first, as the recursion splits), lists its 2^L bottom
// subtrees: index i has bit s set iff v_s is present. Doubling builds their
// thresholds: starting from {t}, split s appends fl(a[i] - w[v_s]) after every
// a[i] so far, so entry i's threshold is fl(..fl(t - w[v_s1]).. - w[v_sr]) over
// the set bits s1 < .. < sr, one rounded subtraction per level in the
// recursion's order: the recursion's own threshold for that subtree. The
// combine runs the splits back, the last first: with `half` entries left,
// those with bit log2(half) clear (v absent, value A) are the lower half and
// their present partners (value B) sit `half` above, so
// a[i] = (1 - q)*a[i] + q*a[i + half] is the recursion's node over them.
//
// A vector of 2^l lanes keeps the first l splits in its lane index (the low
// bits) and the rest in the index of the vector: whole vectors pair as the
// halves do, and the lanes combine last, each step halving the width, so no
// lane computes a node the recursion does not.
#pragma once

#include "arithmetic.h"
#include "tail.h"

namespace tarnwick::TARNWICK_ENGINE {

// Split s of the doubling: size entries so far, v the weight of v_s.
inline void append_present_thresholds(double* a, int size, double v) noexcept {
    for (int i = 0; i < size; ++i) a[size + i] = a[i] - v;
}

// Combine the last split left: q the probability of its variable.
inline void combine_halves(double* a, int half, double q) noexcept {
    for (int i = 0; i < half; ++i) a[i] = combine(q, a[i], a[half + i]);
}

// The lanes, of `lanes` in a vector, whose index has bit s set: those where
// v_s is present (a blend or mask immediate).
constexpr int lanes_with_split(int s, int lanes) noexcept {
    int mask = 0;
    for (int lane = 0; lane < lanes; ++lane) mask |= ((lane >> s) & 1) << lane;
    return mask;
}

}  // namespace tarnwick::TARNWICK_ENGINE
