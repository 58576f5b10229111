// The block kernel on eight lanes of AVX-512F. AVX-512F includes fused
// multiply-add, which only the build's -ffp-contract=off keeps out: every
// product is rounded before it is added. The layout and the proof that the
// bits are the recursion's are in dense_block.cpp; here each scratch entry is
// a vector.
#include "strict_arithmetic.h"

#include "cpu_features.h"
#include "dense_block.h"

#if defined(TARNWICK_X86)

#include <immintrin.h>

// Every function of this file uses 512-bit instructions and has internal
// linkage (the unnamed namespace): an out-of-line copy the linker could share
// with baseline code would run AVX-512 on CPUs without it.
#define TARNWICK_AVX512 TARNWICK_TARGET("avx512f")

namespace tarnwick::engine {

namespace {

constexpr int kLaneLevels = 3;
constexpr int kLanes = 1 << kLaneLevels;

struct LeafProducts {
    __m512d below, reached, between;
};

TARNWICK_AVX512 LeafProducts leaf_products(double factor, double between) noexcept {
    return {_mm512_set1_pd(factor * 0.0), _mm512_set1_pd(factor * 1.0), _mm512_set1_pd(factor * between)};
}

// Ordered predicates, false for a NaN operand, as the leaf's tests are.
TARNWICK_AVX512 __m512d times_leaf(const LeafProducts& x, __m512d t, __m512d w0) noexcept {
    const __mmask8 below = _mm512_cmp_pd_mask(t, _mm512_setzero_pd(), _CMP_LT_OQ);
    const __mmask8 reached = _mm512_cmp_pd_mask(t, w0, _CMP_GE_OQ);
    const __m512d not_below = _mm512_mask_blend_pd(reached, x.between, x.reached);
    return _mm512_mask_blend_pd(below, not_below, x.below);
}

TARNWICK_AVX512 void append_present_thresholds(__m512d* a, int size, double v) noexcept {
    const __m512d weight = _mm512_set1_pd(v);
    for (int i = 0; i < size; ++i) a[size + i] = _mm512_sub_pd(a[i], weight);
}

TARNWICK_AVX512 void combine_halves(__m512d* a, int half, double q) noexcept {
    const __m512d absent_factor = _mm512_set1_pd(1 - q);
    const __m512d present_factor = _mm512_set1_pd(q);
    for (int i = 0; i < half; ++i) {
        const __m512d absent = _mm512_mul_pd(absent_factor, a[i]);
        const __m512d present = _mm512_mul_pd(present_factor, a[half + i]);
        a[i] = _mm512_add_pd(absent, present);
    }
}

TARNWICK_AVX512 void combine_leaf_pairs(__m512d* a, int size, const double* p, const double* w) noexcept {
    const __m512d weight = _mm512_set1_pd(w[1]);
    const __m512d w0 = _mm512_set1_pd(w[0]);
    const LeafProducts absent = leaf_products(1 - p[1], 1 - p[0]);
    const LeafProducts present = leaf_products(p[1], 1 - p[0]);
    for (int i = 0; i < size; ++i) {
        const __m512d t = a[i];
        a[i] = _mm512_add_pd(times_leaf(absent, t, w0), times_leaf(present, _mm512_sub_pd(t, weight), w0));
    }
}

TARNWICK_AVX512 void evaluate_lanes(const double* thresholds, double* values, int count, const double* p,
                                    const double* w) noexcept {
    __m512d a[kBlockScratch / kLanes];
    a[0] = _mm512_loadu_pd(thresholds);
    int size = 1;
    for (int j = count - 1; j >= 2; --j, size *= 2) append_present_thresholds(a, size, w[j]);
    combine_leaf_pairs(a, size, p, w);
    for (int j = 2; j < count; ++j) {
        size /= 2;
        combine_halves(a, size, p[j]);
    }
    _mm512_storeu_pd(values, a[0]);
}

}  // namespace

const BlockKernel kAvx512BlockKernel{kLaneLevels, &evaluate_lanes};

}  // namespace tarnwick::engine

#endif
