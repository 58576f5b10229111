// The lattice row kernel on pairs of SSE2, the baseline wherever x86 is
// built: what is particular to the instruction set; the rest is
// row_in_place_lanes.inc.
#include "strict_arithmetic.h"

#include "arithmetic.h"
#include "kernels.h"

#if defined(TARNWICK_X86)

#include <emmintrin.h>

namespace tarnwick::engine {

namespace {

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

constexpr auto rest_downward = scalar_combine_downward;
constexpr auto rest_upward = scalar_combine_upward;

#include "row_in_place_lanes.inc"

}  // namespace

void sse2_combine_downward(double q, double* top, std::ptrdiff_t count, std::ptrdiff_t distance) noexcept {
    downward(q, top, count, distance);
}

void sse2_combine_upward(double q, double* bottom, std::ptrdiff_t count, std::ptrdiff_t distance) noexcept {
    upward(q, bottom, count, distance);
}

}  // namespace tarnwick::engine

#endif
