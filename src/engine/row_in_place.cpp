#include "strict_arithmetic.h"

#include "row_in_place.h"

#include "arithmetic.h"
#include "kernels.h"

// Point by point, the scalar kernel: the row walked in its safe direction,
// point i of the walk at first + Direction*i and its present operand
// Direction*distance further along, not yet written.

namespace tarnwick::engine {

namespace {

template <int Direction>
void combine_points(double q, double* first, std::ptrdiff_t count, std::ptrdiff_t distance) noexcept {
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        double* const point = first + Direction * i;
        *point = combine(q, *point, point[Direction * distance]);
    }
}

}  // namespace

void scalar_combine_downward(double q, double* top, std::ptrdiff_t count, std::ptrdiff_t distance) noexcept {
    combine_points<-1>(q, top, count, distance);
}

void scalar_combine_upward(double q, double* bottom, std::ptrdiff_t count, std::ptrdiff_t distance) noexcept {
    combine_points<+1>(q, bottom, count, distance);
}

void combine_downward_in_place(double q, double* top, std::ptrdiff_t count, std::ptrdiff_t distance) noexcept {
    kernels().combine_downward(q, top, count, distance);
}

void combine_upward_in_place(double q, double* bottom, std::ptrdiff_t count, std::ptrdiff_t distance) noexcept {
    kernels().combine_upward(q, bottom, count, distance);
}

}  // namespace tarnwick::engine
