#include "strict_arithmetic.h"

#include "row_in_place.h"

#include "arithmetic.h"
#include "cpu_features.h"

#if defined(TARNWICK_SSE2)
#include <immintrin.h>
#endif

// The row is walked in its safe direction, point i of the walk at
// first + direction*i, its present operand `offset` points away (towards the
// side not yet written). A vector of consecutive points has all its operands
// loaded before its results are stored, so each lane computes
// fl(fl(1 - q)*a + fl(q*b)) on the old values, exactly as combine() does. A
// vector with a NaN result is redone by combine() point by point in the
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

// SSE2, the baseline wherever x86 is built: two points at a time.
std::ptrdiff_t combine_pairs(double q, double* first, std::ptrdiff_t count, std::ptrdiff_t direction,
                             std::ptrdiff_t offset) noexcept {
    const __m128d absent_factor = _mm_set1_pd(1 - q), present_factor = _mm_set1_pd(q);
    std::ptrdiff_t i = 0;
    for (; i + 2 <= count; i += 2) {
        double* const lowest = direction > 0 ? first + i : first - i - 1;
        const __m128d absent = _mm_loadu_pd(lowest), present = _mm_loadu_pd(lowest + offset);
        const __m128d value = _mm_add_pd(_mm_mul_pd(absent_factor, absent), _mm_mul_pd(present_factor, present));
        if (_mm_movemask_pd(_mm_cmpunord_pd(value, value)) == 0) {
            _mm_storeu_pd(lowest, value);
        } else {
            combine_points(q, first, i, i + 2, direction, offset);
        }
    }
    return i;
}

// AVX2 (not FMA), where the CPU has it: four points at a time. Internal
// linkage, so no copy of it can be shared with baseline code.
TARNWICK_TARGET("avx2")
std::ptrdiff_t combine_quads(double q, double* first, std::ptrdiff_t count, std::ptrdiff_t direction,
                             std::ptrdiff_t offset) noexcept {
    const __m256d absent_factor = _mm256_set1_pd(1 - q), present_factor = _mm256_set1_pd(q);
    std::ptrdiff_t i = 0;
    for (; i + 4 <= count; i += 4) {
        double* const lowest = direction > 0 ? first + i : first - i - 3;
        const __m256d absent = _mm256_loadu_pd(lowest), present = _mm256_loadu_pd(lowest + offset);
        const __m256d value =
            _mm256_add_pd(_mm256_mul_pd(absent_factor, absent), _mm256_mul_pd(present_factor, present));
        if (_mm256_movemask_pd(_mm256_cmp_pd(value, value, _CMP_UNORD_Q)) == 0) {
            _mm256_storeu_pd(lowest, value);
        } else {
            combine_points(q, first, i, i + 4, direction, offset);
        }
    }
    return i;
}

RowKernel fastest_row_kernel(std::ptrdiff_t count) noexcept {
    return count >= 8 && cpu_runs_avx2() ? RowKernel::avx2 : RowKernel::sse2;
}

void combine_walk(RowKernel kernel, double q, double* first, std::ptrdiff_t count, std::ptrdiff_t direction,
                  std::ptrdiff_t offset) noexcept {
    std::ptrdiff_t done = 0;
    if (kernel == RowKernel::avx2) done = combine_quads(q, first, count, direction, offset);
    if (kernel == RowKernel::sse2) done = combine_pairs(q, first, count, direction, offset);
    combine_points(q, first, done, count, direction, offset);
}

bool vectors_built() noexcept { return true; }

#else

RowKernel fastest_row_kernel(std::ptrdiff_t) noexcept { return RowKernel::points; }

void combine_walk(RowKernel, double q, double* first, std::ptrdiff_t count, std::ptrdiff_t direction,
                  std::ptrdiff_t offset) noexcept {
    combine_points(q, first, 0, count, direction, offset);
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
    combine_walk(kernel, q, top, count, -1, -distance);
}

void combine_upward_in_place_with(RowKernel kernel, double q, double* bottom, std::ptrdiff_t count,
                                  std::ptrdiff_t distance) noexcept {
    combine_walk(kernel, q, bottom, count, +1, distance);
}

void combine_downward_in_place(double q, double* top, std::ptrdiff_t count, std::ptrdiff_t distance) noexcept {
    combine_walk(fastest_row_kernel(count), q, top, count, -1, -distance);
}

void combine_upward_in_place(double q, double* bottom, std::ptrdiff_t count, std::ptrdiff_t distance) noexcept {
    combine_walk(fastest_row_kernel(count), q, bottom, count, +1, distance);
}

}  // namespace tarnwick::engine
