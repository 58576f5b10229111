// The dense block on eight lanes of AVX-512F: what is particular to the
// instruction set; the rest is dense_block_lanes.inc. AVX-512F includes
// fused multiply-add, which only the build's -ffp-contract=off keeps out.
#include "strict_arithmetic.h"

#include "arithmetic.h"
#include "dense_block.h"
#include "doubled_thresholds.h"
#include "kernels.h"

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
constexpr int kLaneLevels = 3;

TARNWICK_AVX512 Vector broadcast(double d) noexcept { return _mm512_set1_pd(d); }
TARNWICK_AVX512 Vector minus(Vector a, Vector b) noexcept { return _mm512_sub_pd(a, b); }
TARNWICK_AVX512 Vector times(Vector a, Vector b) noexcept { return _mm512_mul_pd(a, b); }
TARNWICK_AVX512 Vector plus(Vector a, Vector b) noexcept { return _mm512_add_pd(a, b); }

TARNWICK_AVX512 Vector select_leaf(Vector t, Vector w0, Vector below, Vector top, Vector middle) noexcept {
    const __mmask8 is_below = _mm512_cmp_pd_mask(t, _mm512_setzero_pd(), _CMP_LT_OQ);
    const __mmask8 reaches_top = _mm512_cmp_pd_mask(t, w0, _CMP_GE_OQ);
    return _mm512_mask_blend_pd(is_below, _mm512_mask_blend_pd(reaches_top, middle, top), below);
}

// Variables levels-1 down to levels-3 split over the lanes, each
// subtraction masked to the lanes where its variable is present (a masked
// lane computes nothing and raises nothing).
TARNWICK_AVX512 Vector spread_over_lanes(int levels, double t, const double* w) noexcept {
    constexpr int kLanes = 1 << kLaneLevels;
    Vector x = broadcast(t);
    for (int s = 0; s < kLaneLevels; ++s) {
        x = _mm512_mask_sub_pd(x, static_cast<__mmask8>(lanes_with_split(s, kLanes)), x, broadcast(w[levels - 1 - s]));
    }
    return x;
}

// The lane variables again, lowest first (defined below, with node()).
TARNWICK_AVX512 double combine_lanes(Vector x, int levels, const double* p) noexcept;

#include "dense_block_lanes.inc"

TARNWICK_AVX512 __m256d node(double q, __m256d a, __m256d b) noexcept {
    return _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(1 - q), a), _mm256_mul_pd(_mm256_set1_pd(q), b));
}

TARNWICK_AVX512 __m128d node(double q, __m128d a, __m128d b) noexcept {
    return _mm_add_pd(_mm_mul_pd(_mm_set1_pd(1 - q), a), _mm_mul_pd(_mm_set1_pd(q), b));
}

// Lanes 0..3 and 4..7 of x: the zero-masking extraction with every lane
// kept, since GCC 12's unmasked forms (and the cast) read an uninitialised
// operand and fail the build's warnings.
TARNWICK_AVX512 __m256d lower_quad(Vector x) noexcept { return _mm512_maskz_extractf64x4_pd(0xF, x, 0); }
TARNWICK_AVX512 __m256d upper_quad(Vector x) noexcept { return _mm512_maskz_extractf64x4_pd(0xF, x, 1); }

TARNWICK_AVX512 double combine_lanes(Vector x, int levels, const double* p) noexcept {
    const __m256d quad = node(p[levels - 3], lower_quad(x), upper_quad(x));
    const __m128d pair = node(p[levels - 2], _mm256_castpd256_pd128(quad), _mm256_extractf128_pd(quad, 1));
    return node(p[levels - 1], _mm_cvtsd_f64(pair), _mm_cvtsd_f64(_mm_unpackhi_pd(pair, pair)));
}

}  // namespace

double avx512f_dense_block(int levels, double t, const double* p, const double* w) noexcept {
    return block_or_scalar(levels, t, p, w);
}

}  // namespace tarnwick::engine

#endif
