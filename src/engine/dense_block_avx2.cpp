// The block kernel on four lanes of AVX2 (not FMA): what is particular to
// the instruction set; the rest is dense_block_lanes.inc.
#include "strict_arithmetic.h"

#include "cpu_features.h"
#include "dense_block.h"

#if defined(TARNWICK_X86)

#include <immintrin.h>

// Every function of this file that uses 256-bit instructions has internal
// linkage (the unnamed namespace): an out-of-line copy the linker could share
// with baseline code would run AVX2 on CPUs without it.
#define TARNWICK_AVX2 TARNWICK_TARGET("avx2")

namespace tarnwick::engine {

namespace {

#define TARNWICK_KERNEL TARNWICK_AVX2
using Vector = __m256d;
constexpr int kLaneLevels = kAvx2LaneLevels;

TARNWICK_AVX2 Vector broadcast(double d) noexcept { return _mm256_set1_pd(d); }
TARNWICK_AVX2 Vector minus(Vector a, Vector b) noexcept { return _mm256_sub_pd(a, b); }
TARNWICK_AVX2 Vector times(Vector a, Vector b) noexcept { return _mm256_mul_pd(a, b); }
TARNWICK_AVX2 Vector plus(Vector a, Vector b) noexcept { return _mm256_add_pd(a, b); }

TARNWICK_AVX2 Vector select_leaf(Vector t, Vector w0, Vector below, Vector reached, Vector between) noexcept {
    const Vector is_below = _mm256_cmp_pd(t, _mm256_setzero_pd(), _CMP_LT_OQ);
    const Vector has_reached = _mm256_cmp_pd(t, w0, _CMP_GE_OQ);
    return _mm256_blendv_pd(_mm256_blendv_pd(between, reached, has_reached), below, is_below);
}

// Lane i holds the threshold with the lane variables present whose bits are
// set in i, variable levels-1 at bit 0: subtracted highest variable first,
// in the recursion's order, and kept only in the lanes where present.
TARNWICK_AVX2 Vector spread_over_lanes(int levels, double t, const double* w) noexcept {
    const Vector all = broadcast(t);
    const Vector one = _mm256_blend_pd(all, minus(all, broadcast(w[levels - 1])), 0xA);
    return _mm256_blend_pd(one, minus(one, broadcast(w[levels - 2])), 0xC);
}

// The lane variables again, lowest first (defined below, with node()).
TARNWICK_AVX2 double combine_lanes(Vector x, int levels, const double* p) noexcept;

#include "dense_block_lanes.inc"

// Each step brings the present partners (lane i + 2, then + 1) onto the
// absent lanes.
TARNWICK_AVX2 double combine_lanes(Vector x, int levels, const double* p) noexcept {
    x = node(p[levels - 2], x, _mm256_permute4x64_pd(x, _MM_SHUFFLE(3, 2, 3, 2)));
    x = node(p[levels - 1], x, _mm256_permute_pd(x, 0x5));
    return _mm256_cvtsd_f64(x);
}

}  // namespace

// Compiled for the baseline: only the call crosses into the wide code.
double avx2_block(int levels, double t, const double* p, const double* w) noexcept {
    return evaluate_block(levels, t, p, w);
}

}  // namespace tarnwick::engine

#endif
