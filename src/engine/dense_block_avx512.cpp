// The dense block on eight lanes of AVX-512F: what is particular to the
// instruction set; the rest is dense_block_lanes.inc. AVX-512F includes
// fused multiply-add, which only the build's -ffp-contract=off keeps out.
#include "strict_arithmetic.h"
#include "tail.h"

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

namespace tarnwick::TARNWICK_ENGINE {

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

#include "lane_halves.inc"

// Lanes 0..3 and 4..7 of x: the zero-masking extraction with every lane
// kept, since GCC 12's unmasked forms (and the cast) read an uninitialised
// operand and fail the build's warnings.
TARNWICK_AVX512 __m256d lower_quad(Vector x) noexcept { return _mm512_maskz_extractf64x4_pd(0xF, x, 0); }
TARNWICK_AVX512 __m256d upper_quad(Vector x) noexcept { return _mm512_maskz_extractf64x4_pd(0xF, x, 1); }

// The lane variables again, lowest first.
TARNWICK_AVX512 double combine_lanes(Vector x, int levels, const double* p) noexcept {
    const __m256d quad = node(p[levels - 3], lower_quad(x), upper_quad(x));
    return combine_lane_halves(p[levels - 1], combine_lane_halves(p[levels - 2], quad));
}

#include "dense_block_lanes.inc"

}  // namespace

// A block too small for eight lanes fills the four of AVX2, which every CPU
// with this table runs (kernels.h).
double avx512f_dense_block(int levels, double t, const double* p, const double* w) noexcept {
    if (levels < kLaneLevels + 2) return avx2_dense_block(levels, t, p, w);
    return block_or_scalar(levels, t, p, w);
}

}  // namespace tarnwick::TARNWICK_ENGINE

#endif
