// The dense block on four lanes of AVX2 (not FMA): what is particular to
// the instruction set; the rest is dense_block_lanes.inc.
#include "strict_arithmetic.h"
#include "tail.h"

#include "arithmetic.h"
#include "dense_block.h"
#include "doubled_thresholds.h"
#include "kernels.h"

#if defined(TARNWICK_X86)

#include <immintrin.h>

// Every function of this file that uses 256-bit instructions has internal
// linkage (the unnamed namespace): an out-of-line copy the linker could share
// with baseline code would run AVX2 on CPUs without it.
#define TARNWICK_AVX2 TARNWICK_TARGET("avx2")

namespace tarnwick::TARNWICK_ENGINE {

namespace {

#define TARNWICK_KERNEL TARNWICK_AVX2
using Vector = __m256d;
constexpr int kLaneLevels = 2;

TARNWICK_AVX2 Vector broadcast(double d) noexcept { return _mm256_set1_pd(d); }
TARNWICK_AVX2 Vector minus(Vector a, Vector b) noexcept { return _mm256_sub_pd(a, b); }
TARNWICK_AVX2 Vector times(Vector a, Vector b) noexcept { return _mm256_mul_pd(a, b); }
TARNWICK_AVX2 Vector plus(Vector a, Vector b) noexcept { return _mm256_add_pd(a, b); }

TARNWICK_AVX2 Vector select_leaf(Vector t, Vector w0, Vector below, Vector top, Vector middle) noexcept {
    const Vector is_below = _mm256_cmp_pd(t, _mm256_setzero_pd(), _CMP_LT_OQ);
    const Vector reaches_top = _mm256_cmp_pd(t, w0, _CMP_GE_OQ);
    return _mm256_blendv_pd(_mm256_blendv_pd(middle, top, reaches_top), below, is_below);
}

// Variables levels-1 and levels-2 split over the lanes. Each subtraction
// runs in all four lanes and is kept in those where the variable is
// present; a lane where it is absent subtracts the same weight from the
// same threshold as its present neighbour, so computes nothing the
// recursion does not.
TARNWICK_AVX2 Vector spread_over_lanes(int levels, double t, const double* w) noexcept {
    constexpr int kLanes = 1 << kLaneLevels;
    constexpr int kFirstSplit = lanes_with_split(0, kLanes), kSecondSplit = lanes_with_split(1, kLanes);  // immediates
    const Vector all = broadcast(t);
    const Vector one = _mm256_blend_pd(all, minus(all, broadcast(w[levels - 1])), kFirstSplit);
    return _mm256_blend_pd(one, minus(one, broadcast(w[levels - 2])), kSecondSplit);
}

#include "lane_halves.inc"

// The lane variables again, lowest first.
TARNWICK_AVX2 double combine_lanes(Vector x, int levels, const double* p) noexcept {
    return combine_lane_halves(p[levels - 1], combine_lane_halves(p[levels - 2], x));
}

#include "dense_block_lanes.inc"

}  // namespace

double avx2_dense_block(int levels, double t, const double* p, const double* w) noexcept {
    return block_or_scalar(levels, t, p, w);
}

}  // namespace tarnwick::TARNWICK_ENGINE

#endif
