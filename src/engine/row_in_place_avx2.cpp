// The lattice row kernel on quads of AVX2 (not FMA): what is particular to
// the instruction set; the rest is row_in_place_lanes.inc. The points left
// after the last block of eight go to the SSE2 pairs.
#include "strict_arithmetic.h"

#include "arithmetic.h"
#include "kernels.h"

#if defined(TARNWICK_X86)

#include <immintrin.h>

// Every function of this file that uses 256-bit instructions has internal
// linkage (see dense_block_avx2.cpp).
#define TARNWICK_AVX2 TARNWICK_TARGET("avx2")

namespace tarnwick::engine {

namespace {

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

constexpr auto rest_downward = sse2_combine_downward;
constexpr auto rest_upward = sse2_combine_upward;

#include "row_in_place_lanes.inc"

}  // namespace

void avx2_combine_downward(double q, double* top, std::ptrdiff_t count, std::ptrdiff_t distance) noexcept {
    downward(q, top, count, distance);
}

void avx2_combine_upward(double q, double* bottom, std::ptrdiff_t count, std::ptrdiff_t distance) noexcept {
    upward(q, bottom, count, distance);
}

}  // namespace tarnwick::engine

#endif
