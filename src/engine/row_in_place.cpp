#include "strict_arithmetic.h"

#include "row_in_place.h"

#include "arithmetic.h"
#include "cpu_features.h"

#if defined(TARNWICK_SSE2)
#include <immintrin.h>
#endif

// The row is walked in its safe direction, point i of the walk at
// first + direction*i, its present operand `offset` points away (towards the
// side not yet written). A block of consecutive points (two vectors) has all
// its operands loaded before any of its results is stored, and operands of
// later blocks lie further along the walk, so each lane computes
// fl(fl(1 - q)*a + fl(q*b)) on the old values, exactly as combine() does. A
// block with a NaN result is redone by combine() point by point in the
// walk's order, from the pinned rule (arithmetic.h); nothing of it has been
// stored, so its operands are still the old ones.

namespace tarnwick::engine {

namespace {

void combine_points(double q, double* first, std::ptrdiff_t from, std::ptrdiff_t to, std::ptrdiff_t direction,
                    std::ptrdiff_t offset) noexcept {
    for (std::ptrdiff_t i = from; i < to; ++i) {
        double* const point = first + direction * i;
        *point = combine(q, *point, point[offset]);
    }
}

#if defined(TARNWICK_SSE2)

// Two vectors a block, so that one test for NaN and one branch serve twice
// the points; the walk's direction is a constant of each loop.

// SSE2, the baseline wherever x86 is built: pairs of points.
template <int Direction>
std::ptrdiff_t combine_pairs(double q, double* first, std::ptrdiff_t count, std::ptrdiff_t offset) noexcept {
    const __m128d absent_factor = _mm_set1_pd(1 - q), present_factor = _mm_set1_pd(q);
    std::ptrdiff_t i = 0;
    for (; i + 4 <= count; i += 4) {
        double* const lowest = Direction > 0 ? first + i : first - i - 3;
        const __m128d low = _mm_add_pd(_mm_mul_pd(absent_factor, _mm_loadu_pd(lowest)),
                                       _mm_mul_pd(present_factor, _mm_loadu_pd(lowest + offset)));
        const __m128d high = _mm_add_pd(_mm_mul_pd(absent_factor, _mm_loadu_pd(lowest + 2)),
                                        _mm_mul_pd(present_factor, _mm_loadu_pd(lowest + 2 + offset)));
        if (_mm_movemask_pd(_mm_or_pd(_mm_cmpunord_pd(low, low), _mm_cmpunord_pd(high, high))) == 0) {
            _mm_storeu_pd(lowest, low);
            _mm_storeu_pd(lowest + 2, high);
        } else {
            combine_points(q, first, i, i + 4, Direction, offset);
        }
    }
    return i;
}

// AVX2 (not FMA), where the CPU has it: quads of points. Internal linkage,
// so no copy of it can be shared with baseline code.
template <int Direction>
TARNWICK_TARGET("avx2")
std::ptrdiff_t combine_quads(double q, double* first, std::ptrdiff_t count, std::ptrdiff_t offset) noexcept {
    const __m256d absent_factor = _mm256_set1_pd(1 - q), present_factor = _mm256_set1_pd(q);
    std::ptrdiff_t i = 0;
    for (; i + 8 <= count; i += 8) {
        double* const lowest = Direction > 0 ? first + i : first - i - 7;
        const __m256d low = _mm256_add_pd(_mm256_mul_pd(absent_factor, _mm256_loadu_pd(lowest)),
                                          _mm256_mul_pd(present_factor, _mm256_loadu_pd(lowest + offset)));
        const __m256d high = _mm256_add_pd(_mm256_mul_pd(absent_factor, _mm256_loadu_pd(lowest + 4)),
                                           _mm256_mul_pd(present_factor, _mm256_loadu_pd(lowest + 4 + offset)));
        const __m256d unordered =
            _mm256_or_pd(_mm256_cmp_pd(low, low, _CMP_UNORD_Q), _mm256_cmp_pd(high, high, _CMP_UNORD_Q));
        if (_mm256_movemask_pd(unordered) == 0) {
            _mm256_storeu_pd(lowest, low);
            _mm256_storeu_pd(lowest + 4, high);
        } else {
            combine_points(q, first, i, i + 8, Direction, offset);
        }
    }
    return i;
}

RowKernel fastest_row_kernel(std::ptrdiff_t count) noexcept {
    return count >= 16 && cpu_runs_avx2() ? RowKernel::avx2 : RowKernel::sse2;
}

template <int Direction>
void combine_walk(RowKernel kernel, double q, double* first, std::ptrdiff_t count, std::ptrdiff_t offset) noexcept {
    std::ptrdiff_t done = 0;
    if (kernel == RowKernel::avx2) done = combine_quads<Direction>(q, first, count, offset);
    if (kernel == RowKernel::sse2) done = combine_pairs<Direction>(q, first, count, offset);
    combine_points(q, first, done, count, Direction, offset);
}

bool vectors_built() noexcept { return true; }

#else

RowKernel fastest_row_kernel(std::ptrdiff_t) noexcept { return RowKernel::points; }

template <int Direction>
void combine_walk(RowKernel, double q, double* first, std::ptrdiff_t count, std::ptrdiff_t offset) noexcept {
    combine_points(q, first, 0, count, Direction, offset);
}

bool vectors_built() noexcept { return false; }

#endif

}  // namespace

bool row_kernel_supported(RowKernel kernel) noexcept {
    switch (kernel) {
        case RowKernel::points: return true;
        case RowKernel::sse2: return vectors_built();
        case RowKernel::avx2: return vectors_built() && cpu_runs_avx2();
    }
    return false;
}

void combine_downward_in_place_with(RowKernel kernel, double q, double* top, std::ptrdiff_t count,
                                    std::ptrdiff_t distance) noexcept {
    combine_walk<-1>(kernel, q, top, count, -distance);
}

void combine_upward_in_place_with(RowKernel kernel, double q, double* bottom, std::ptrdiff_t count,
                                  std::ptrdiff_t distance) noexcept {
    combine_walk<+1>(kernel, q, bottom, count, distance);
}

void combine_downward_in_place(double q, double* top, std::ptrdiff_t count, std::ptrdiff_t distance) noexcept {
    combine_walk<-1>(fastest_row_kernel(count), q, top, count, -distance);
}

void combine_upward_in_place(double q, double* bottom, std::ptrdiff_t count, std::ptrdiff_t distance) noexcept {
    combine_walk<+1>(fastest_row_kernel(count), q, bottom, count, distance);
}

}  // namespace tarnwick::engine
