// The block kernel on four lanes of AVX2 (not FMA: every product is rounded
// before it is added). The layout and the proof that the bits are the
// recursion's are in dense_block.cpp.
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

constexpr int kLanes = 1 << kAvx2LaneLevels;

struct LeafProducts {
    __m256d below, reached, between;
};

TARNWICK_AVX2 LeafProducts leaf_products(double factor, double between) noexcept {
    return {_mm256_set1_pd(factor * 0.0), _mm256_set1_pd(factor * 1.0), _mm256_set1_pd(factor * between)};
}

// Ordered predicates, false for a NaN operand, as the leaf's tests are.
TARNWICK_AVX2 __m256d times_leaf(const LeafProducts& x, __m256d t, __m256d w0) noexcept {
    const __m256d below = _mm256_cmp_pd(t, _mm256_setzero_pd(), _CMP_LT_OQ);
    const __m256d reached = _mm256_cmp_pd(t, w0, _CMP_GE_OQ);
    const __m256d not_below = _mm256_blendv_pd(x.between, x.reached, reached);
    return _mm256_blendv_pd(not_below, x.below, below);
}

// Lane i holds the threshold with the lane variables present whose bits are
// set in i, variable levels-1 at bit 0: subtracted highest variable first,
// in the recursion's order, and kept only in the lanes where present.
TARNWICK_AVX2 __m256d spread_over_lanes(int levels, double t, const double* w) noexcept {
    const __m256d all = _mm256_set1_pd(t);
    const __m256d one = _mm256_blend_pd(all, _mm256_sub_pd(all, _mm256_set1_pd(w[levels - 1])), 0xA);
    return _mm256_blend_pd(one, _mm256_sub_pd(one, _mm256_set1_pd(w[levels - 2])), 0xC);
}

TARNWICK_AVX2 __m256d node(__m256d absent_factor, __m256d present_factor, __m256d a, __m256d b) noexcept {
    return _mm256_add_pd(_mm256_mul_pd(absent_factor, a), _mm256_mul_pd(present_factor, b));
}

TARNWICK_AVX2 __m256d node(double q, __m256d a, __m256d b) noexcept {
    return node(_mm256_set1_pd(1 - q), _mm256_set1_pd(q), a, b);
}

// The lane variables again, lowest first: each step brings the present
// partners (lane i + 2, then + 1) onto the absent lanes.
TARNWICK_AVX2 double combine_lanes(__m256d x, int levels, const double* p) noexcept {
    x = node(p[levels - 2], x, _mm256_permute4x64_pd(x, _MM_SHUFFLE(3, 2, 3, 2)));
    x = node(p[levels - 1], x, _mm256_permute_pd(x, 0x5));
    return _mm256_cvtsd_f64(x);
}

TARNWICK_AVX2 void append_present_thresholds(__m256d* a, int size, double v) noexcept {
    const __m256d weight = _mm256_set1_pd(v);
    for (int i = 0; i < size; ++i) a[size + i] = _mm256_sub_pd(a[i], weight);
}

TARNWICK_AVX2 void combine_halves(__m256d* a, int half, double q) noexcept {
    const __m256d absent_factor = _mm256_set1_pd(1 - q);
    const __m256d present_factor = _mm256_set1_pd(q);
    for (int i = 0; i < half; ++i) a[i] = node(absent_factor, present_factor, a[i], a[half + i]);
}

TARNWICK_AVX2 void combine_leaf_pairs(__m256d* a, int size, const double* p, const double* w) noexcept {
    const __m256d weight = _mm256_set1_pd(w[1]);
    const __m256d w0 = _mm256_set1_pd(w[0]);
    const LeafProducts absent = leaf_products(1 - p[1], 1 - p[0]);
    const LeafProducts present = leaf_products(p[1], 1 - p[0]);
    for (int i = 0; i < size; ++i) {
        const __m256d t = a[i];
        a[i] = _mm256_add_pd(times_leaf(absent, t, w0), times_leaf(present, _mm256_sub_pd(t, weight), w0));
    }
}

TARNWICK_AVX2 double evaluate_block(int levels, double t, const double* p, const double* w) noexcept {
    const int count = levels - kAvx2LaneLevels;
    __m256d a[kBlockScratch / kLanes];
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
double avx2_block(int levels, double t, const double* p, const double* w) noexcept {
    return evaluate_block(levels, t, p, w);
}

}  // namespace tarnwick::engine

#endif
