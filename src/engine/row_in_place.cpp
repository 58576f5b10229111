#include "strict_arithmetic.h"

#include "row_in_place.h"

#include "arithmetic.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define TARNWICK_ROW_SSE2 1
#endif

// Two points at a time with SSE2 (the baseline wherever x86 is built): a
// pair's four operands are loaded before its two results are stored, and
// every operand outside the pair lies on the side not yet written, so each
// lane computes fl(fl(1 - q)*a + fl(q*b)) on the old values, exactly as
// combine() does. A pair with a NaN result is redone by combine() in the
// scalar order, from the pinned rule (arithmetic.h); its operands are still
// the old ones, since nothing of the pair has been stored.

namespace tarnwick::engine {

#if defined(TARNWICK_ROW_SSE2)

void combine_downward_in_place(double q, double* top, std::ptrdiff_t count, std::ptrdiff_t distance) noexcept {
    const __m128d absent_factor = _mm_set1_pd(1 - q), present_factor = _mm_set1_pd(q);
    std::ptrdiff_t i = 0;
    for (; i + 2 <= count; i += 2) {
        double* const pair = top - i - 1;  // pair[1] = top[-i], pair[0] = top[-i - 1]
        const __m128d absent = _mm_loadu_pd(pair), present = _mm_loadu_pd(pair - distance);
        const __m128d value = _mm_add_pd(_mm_mul_pd(absent_factor, absent), _mm_mul_pd(present_factor, present));
        if (_mm_movemask_pd(_mm_cmpunord_pd(value, value)) == 0) {
            _mm_storeu_pd(pair, value);
        } else {
            pair[1] = combine(q, pair[1], pair[1 - distance]);
            pair[0] = combine(q, pair[0], pair[-distance]);
        }
    }
    for (; i < count; ++i) top[-i] = combine(q, top[-i], top[-i - distance]);
}

void combine_upward_in_place(double q, double* bottom, std::ptrdiff_t count, std::ptrdiff_t distance) noexcept {
    const __m128d absent_factor = _mm_set1_pd(1 - q), present_factor = _mm_set1_pd(q);
    std::ptrdiff_t i = 0;
    for (; i + 2 <= count; i += 2) {
        double* const pair = bottom + i;
        const __m128d absent = _mm_loadu_pd(pair), present = _mm_loadu_pd(pair + distance);
        const __m128d value = _mm_add_pd(_mm_mul_pd(absent_factor, absent), _mm_mul_pd(present_factor, present));
        if (_mm_movemask_pd(_mm_cmpunord_pd(value, value)) == 0) {
            _mm_storeu_pd(pair, value);
        } else {
            pair[0] = combine(q, pair[0], pair[distance]);
            pair[1] = combine(q, pair[1], pair[1 + distance]);
        }
    }
    for (; i < count; ++i) bottom[i] = combine(q, bottom[i], bottom[i + distance]);
}

#else

void combine_downward_in_place(double q, double* top, std::ptrdiff_t count, std::ptrdiff_t distance) noexcept {
    for (std::ptrdiff_t i = 0; i < count; ++i) top[-i] = combine(q, top[-i], top[-i - distance]);
}

void combine_upward_in_place(double q, double* bottom, std::ptrdiff_t count, std::ptrdiff_t distance) noexcept {
    for (std::ptrdiff_t i = 0; i < count; ++i) bottom[i] = combine(q, bottom[i], bottom[i + distance]);
}

#endif

}  // namespace tarnwick::engine
