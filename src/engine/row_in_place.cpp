#include "strict_arithmetic.h"
#include "tail.h"

#include "row_in_place.h"

#include "arithmetic.h"
#include "kernels.h"
#include "noinline.h"

#include <cassert>
#include <cstdint>

#if defined(TARNWICK_X86)
#include <immintrin.h>
#endif

// The kernels of every instruction set over one scalar loop: whole blocks
// of two vectors, then one vector where a vector's worth of points is left,
// then the last few points as whole vectors of the narrower sets and one by
// one. With AVX2 and AVX-512F a long row starts with its points up to a
// vector boundary, so that the vectors from there that it loads and stores
// each lie in one cache line: with AVX2 the blocks follow, with AVX-512F,
// where the distance is at most a vector's lanes, each vector loaded once
// and the operands a distance away selected from it and the next. The row
// is walked in its safe direction, point i of the walk at first +
// Direction*i and its present operand Direction*distance further along, not
// yet written.

namespace tarnwick::TARNWICK_ENGINE {

namespace {

template <int Direction>
void combine_points(double q, double* first, std::ptrdiff_t count, std::ptrdiff_t distance) noexcept {
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        double* const point = first + Direction * i;
        *point = combine(q, *point, point[Direction * distance]);
    }
}

#if defined(TARNWICK_X86)

// SSE2, the baseline wherever x86 is built.
namespace sse2 {

#define TARNWICK_KERNEL
using Vector = __m128d;
constexpr std::ptrdiff_t kLanes = 2;

Vector broadcast(double d) noexcept { return _mm_set1_pd(d); }
Vector load(const double* at) noexcept { return _mm_loadu_pd(at); }
void store(double* at, Vector v) noexcept { _mm_storeu_pd(at, v); }
Vector times(Vector a, Vector b) noexcept { return _mm_mul_pd(a, b); }
Vector plus(Vector a, Vector b) noexcept { return _mm_add_pd(a, b); }
bool any_nan(Vector a, Vector b) noexcept {
    return _mm_movemask_pd(_mm_or_pd(_mm_cmpunord_pd(a, a), _mm_cmpunord_pd(b, b))) != 0;
}

// The point left after the last whole vector, if any.
template <int Direction, RowValues>
TARNWICK_ALWAYS_INLINE void combine_last_points(double q, double* first, std::ptrdiff_t count,
                                                std::ptrdiff_t distance) noexcept {
    assert(count >= 0 && count < kLanes);
    if (count == 1) *first = combine(q, *first, first[Direction * distance]);
}

#include "row_in_place_lanes.inc"

#undef TARNWICK_KERNEL

}  // namespace sse2

// AVX2 (not FMA), where the CPU has it. Internal linkage, so no copy of it
// can be shared with baseline code.
namespace avx2 {

#define TARNWICK_AVX2 TARNWICK_TARGET("avx2")
#define TARNWICK_KERNEL TARNWICK_AVX2
using Vector = __m256d;
constexpr std::ptrdiff_t kLanes = 4;

TARNWICK_AVX2 Vector broadcast(double d) noexcept { return _mm256_set1_pd(d); }
TARNWICK_AVX2 Vector load(const double* at) noexcept { return _mm256_loadu_pd(at); }
TARNWICK_AVX2 void store(double* at, Vector v) noexcept { _mm256_storeu_pd(at, v); }
TARNWICK_AVX2 Vector times(Vector a, Vector b) noexcept { return _mm256_mul_pd(a, b); }
TARNWICK_AVX2 Vector plus(Vector a, Vector b) noexcept { return _mm256_add_pd(a, b); }
TARNWICK_AVX2 bool any_nan(Vector a, Vector b) noexcept {
    return _mm256_movemask_pd(_mm256_or_pd(_mm256_cmp_pd(a, a, _CMP_UNORD_Q), _mm256_cmp_pd(b, b, _CMP_UNORD_Q))) != 0;
}

// The lengths from which rows are long are measured in bench/README.md.
#define TARNWICK_LONG_ROWS_FROM 128
#define TARNWICK_NARROWER sse2
#include "row_in_place_lanes.inc"

#undef TARNWICK_LONG_ROWS_FROM
#undef TARNWICK_NARROWER
#undef TARNWICK_KERNEL

}  // namespace avx2

// AVX-512F, where the CPU has it; internal linkage as for AVX2. Its fused
// multiply-add is kept out by the build's -ffp-contract=off.
namespace avx512 {

#define TARNWICK_AVX512 TARNWICK_TARGET("avx512f")
#define TARNWICK_KERNEL TARNWICK_AVX512
using Vector = __m512d;
constexpr std::ptrdiff_t kLanes = 8;

TARNWICK_AVX512 Vector broadcast(double d) noexcept { return _mm512_set1_pd(d); }
TARNWICK_AVX512 Vector load(const double* at) noexcept { return _mm512_loadu_pd(at); }
TARNWICK_AVX512 void store(double* at, Vector v) noexcept { _mm512_storeu_pd(at, v); }
TARNWICK_AVX512 Vector times(Vector a, Vector b) noexcept { return _mm512_mul_pd(a, b); }
TARNWICK_AVX512 Vector plus(Vector a, Vector b) noexcept { return _mm512_add_pd(a, b); }
TARNWICK_AVX512 bool any_nan(Vector a, Vector b) noexcept {
    return (_mm512_cmp_pd_mask(a, a, _CMP_UNORD_Q) | _mm512_cmp_pd_mask(b, b, _CMP_UNORD_Q)) != 0;
}

// Lane first + i of the sixteen lanes of low then high, 0 <= first <= 8: a
// vector's worth of consecutive points that may straddle two vectors.
using PairSelector = __m512i;
TARNWICK_AVX512 PairSelector pair_selector(std::ptrdiff_t first) noexcept {
    assert(first >= 0 && first <= kLanes);
    return _mm512_add_epi64(_mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0), _mm512_set1_epi64(first));
}
TARNWICK_AVX512 Vector select(Vector low, PairSelector selector, Vector high) noexcept {
    return _mm512_permutex2var_pd(low, selector, high);
}

#define TARNWICK_SELECTS_FROM_PAIRS
#define TARNWICK_LONG_ROWS_FROM 64
#define TARNWICK_NARROWER avx2
#include "row_in_place_lanes.inc"

#undef TARNWICK_SELECTS_FROM_PAIRS
#undef TARNWICK_LONG_ROWS_FROM
#undef TARNWICK_NARROWER
#undef TARNWICK_KERNEL

}  // namespace avx512

#endif

}  // namespace

void scalar_combine_downward(RowValues, double q, double* top, std::ptrdiff_t count,
                             std::ptrdiff_t distance) noexcept {
    combine_points<-1>(q, top, count, distance);
}

void scalar_combine_upward(RowValues, double q, double* bottom, std::ptrdiff_t count,
                           std::ptrdiff_t distance) noexcept {
    combine_points<+1>(q, bottom, count, distance);
}

#if defined(TARNWICK_X86)

void sse2_combine_downward(RowValues values, double q, double* top, std::ptrdiff_t count,
                           std::ptrdiff_t distance) noexcept {
    sse2::combine_row<-1>(values, q, top, count, distance);
}

void sse2_combine_upward(RowValues values, double q, double* bottom, std::ptrdiff_t count,
                         std::ptrdiff_t distance) noexcept {
    sse2::combine_row<+1>(values, q, bottom, count, distance);
}

// The AVX2 and AVX-512 entries carry their set's target, so that its
// blocks compile into them instead of being called from baseline code.
TARNWICK_AVX2 void avx2_combine_downward(RowValues values, double q, double* top, std::ptrdiff_t count,
                                         std::ptrdiff_t distance) noexcept {
    avx2::combine_row<-1>(values, q, top, count, distance);
}

TARNWICK_AVX2 void avx2_combine_upward(RowValues values, double q, double* bottom, std::ptrdiff_t count,
                                       std::ptrdiff_t distance) noexcept {
    avx2::combine_row<+1>(values, q, bottom, count, distance);
}

TARNWICK_AVX512 void avx512f_combine_downward(RowValues values, double q, double* top, std::ptrdiff_t count,
                                              std::ptrdiff_t distance) noexcept {
    avx512::combine_row<-1>(values, q, top, count, distance);
}

TARNWICK_AVX512 void avx512f_combine_upward(RowValues values, double q, double* bottom, std::ptrdiff_t count,
                                            std::ptrdiff_t distance) noexcept {
    avx512::combine_row<+1>(values, q, bottom, count, distance);
}

#endif

}  // namespace tarnwick::TARNWICK_ENGINE
