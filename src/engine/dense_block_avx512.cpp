// The block kernel on eight lanes of AVX-512F. AVX-512F includes fused
// multiply-add, which only the build's -ffp-contract=off keeps out: every
// product is rounded before it is added. The layout and the proof that the
// bits are the recursion's are in dense_block.cpp.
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

constexpr int kLanes = 1 << kAvx512LaneLevels;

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

// Lane i holds the threshold with the lane variables present whose bits are
// set in i, variable levels-1 at bit 0: subtracted highest variable first,
// in the recursion's order, and only in the lanes where present.
TARNWICK_AVX512 __m512d spread_over_lanes(int levels, double t, const double* w) noexcept {
    const __m512d all = _mm512_set1_pd(t);
    const __m512d one = _mm512_mask_sub_pd(all, 0xAA, all, _mm512_set1_pd(w[levels - 1]));
    const __m512d two = _mm512_mask_sub_pd(one, 0xCC, one, _mm512_set1_pd(w[levels - 2]));
    return _mm512_mask_sub_pd(two, 0xF0, two, _mm512_set1_pd(w[levels - 3]));
}

TARNWICK_AVX512 __m512d node(__m512d absent_factor, __m512d present_factor, __m512d a, __m512d b) noexcept {
    return _mm512_add_pd(_mm512_mul_pd(absent_factor, a), _mm512_mul_pd(present_factor, b));
}

TARNWICK_AVX512 __m512d node(double q, __m512d a, __m512d b) noexcept {
    return node(_mm512_set1_pd(1 - q), _mm512_set1_pd(q), a, b);
}

// Lane i of the result is lane i + d of x, for the lanes i < 8 - d.
TARNWICK_AVX512 __m512d lanes_from(__m512d x, long long d) noexcept {
    const __m512i index = _mm512_add_epi64(_mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0), _mm512_set1_epi64(d));
    return _mm512_permutex2var_pd(x, index, x);
}

// The lane variables again, lowest first: each step brings the present
// partners (lane i + 4, then + 2, then + 1) onto the absent lanes.
TARNWICK_AVX512 double combine_lanes(__m512d x, int levels, const double* p) noexcept {
    x = node(p[levels - 3], x, lanes_from(x, 4));
    x = node(p[levels - 2], x, lanes_from(x, 2));
    x = node(p[levels - 1], x, lanes_from(x, 1));
    return _mm512_cvtsd_f64(x);
}

TARNWICK_AVX512 void append_present_thresholds(__m512d* a, int size, double v) noexcept {
    const __m512d weight = _mm512_set1_pd(v);
    for (int i = 0; i < size; ++i) a[size + i] = _mm512_sub_pd(a[i], weight);
}

TARNWICK_AVX512 void combine_halves(__m512d* a, int half, double q) noexcept {
    const __m512d absent_factor = _mm512_set1_pd(1 - q);
    const __m512d present_factor = _mm512_set1_pd(q);
    for (int i = 0; i < half; ++i) a[i] = node(absent_factor, present_factor, a[i], a[half + i]);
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

TARNWICK_AVX512 double evaluate_block(int levels, double t, const double* p, const double* w) noexcept {
    const int count = levels - kAvx512LaneLevels;
    __m512d a[kBlockScratch / kLanes];
    a[0] = spread_over_lanes(levels, t, w);
    int size = 1;
    for (int j = count - 1; j >= 2; --j, size *= 2) append_present_thresholds(a, size, w[j]);
    combine_leaf_pairs(a, size, p, w);
    for (int j = 2; j < count; ++j) {
        size /= 2;
        combine_halves(a, size, p[j]);
    }
    return combine_lanes(a[0], levels, p);
}

}  // namespace

// Compiled for the baseline: only the call crosses into the wide code.
double avx512_block(int levels, double t, const double* p, const double* w) noexcept {
    return evaluate_block(levels, t, p, w);
}

}  // namespace tarnwick::engine

#endif
