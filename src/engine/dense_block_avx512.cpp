// The block kernel on eight lanes of AVX-512F: what is particular to the
// instruction set; the rest is dense_block_lanes.inc. AVX-512F includes
// fused multiply-add, which only the build's -ffp-contract=off keeps out.
#include "strict_arithmetic.h"

#include "cpu_features.h"
#include "dense_block.h"

#if defined(TARNWICK_X86)

#include <immintrin.h>

// Every function of this file that uses 512-bit instructions has internal
// linkage (the unnamed namespace): an out-of-line copy the linker could share
// with baseline code would run AVX-512 on CPUs without it.
#define TARNWICK_AVX512 TARNWICK_TARGET("avx512f")

namespace tarnwick::engine {

namespace {

#define TARNWICK_KERNEL TARNWICK_AVX512
using Vector = __m512d;
constexpr int kLaneLevels = kAvx512LaneLevels;

TARNWICK_AVX512 Vector broadcast(double d) noexcept { return _mm512_set1_pd(d); }
TARNWICK_AVX512 Vector minus(Vector a, Vector b) noexcept { return _mm512_sub_pd(a, b); }
TARNWICK_AVX512 Vector times(Vector a, Vector b) noexcept { return _mm512_mul_pd(a, b); }
TARNWICK_AVX512 Vector plus(Vector a, Vector b) noexcept { return _mm512_add_pd(a, b); }

TARNWICK_AVX512 Vector select_leaf(Vector t, Vector w0, Vector below, Vector reached, Vector between) noexcept {
    const __mmask8 is_below = _mm512_cmp_pd_mask(t, _mm512_setzero_pd(), _CMP_LT_OQ);
    const __mmask8 has_reached = _mm512_cmp_pd_mask(t, w0, _CMP_GE_OQ);
    return _mm512_mask_blend_pd(is_below, _mm512_mask_blend_pd(has_reached, between, reached), below);
}

// Lane i holds the threshold with the lane variables present whose bits are
// set in i, variable levels-1 at bit 0: subtracted highest variable first,
// in the recursion's order, and only in the lanes where present.
TARNWICK_AVX512 Vector spread_over_lanes(int levels, double t, const double* w) noexcept {
    const Vector all = broadcast(t);
    const Vector one = _mm512_mask_sub_pd(all, 0xAA, all, broadcast(w[levels - 1]));
    const Vector two = _mm512_mask_sub_pd(one, 0xCC, one, broadcast(w[levels - 2]));
    return _mm512_mask_sub_pd(two, 0xF0, two, broadcast(w[levels - 3]));
}

// The lane variables again, lowest first (defined below, with node()).
TARNWICK_AVX512 double combine_lanes(Vector x, int levels, const double* p) noexcept;

#include "dense_block_lanes.inc"

// Lane i of the result is lane i + d of x, for the lanes i < 8 - d.
TARNWICK_AVX512 Vector lanes_from(Vector x, long long d) noexcept {
    const __m512i index = _mm512_add_epi64(_mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0), _mm512_set1_epi64(d));
    return _mm512_permutex2var_pd(x, index, x);
}

// Each step brings the present partners (lane i + 4, then + 2, then + 1)
// onto the absent lanes.
TARNWICK_AVX512 double combine_lanes(Vector x, int levels, const double* p) noexcept {
    x = node(p[levels - 3], x, lanes_from(x, 4));
    x = node(p[levels - 2], x, lanes_from(x, 2));
    x = node(p[levels - 1], x, lanes_from(x, 1));
    return _mm512_cvtsd_f64(x);
}

}  // namespace

// Compiled for the baseline: only the call crosses into the wide code.
double avx512_block(int levels, double t, const double* p, const double* w) noexcept {
    return evaluate_block(levels, t, p, w);
}

}  // namespace tarnwick::engine

#endif
