#include "strict_arithmetic.h"
#include "tail.h"

#include "lattice_coordinates.h"

#include "arithmetic.h"
#include "certain_variables.h"

#include <algorithm>
#include <cmath>

namespace tarnwick::TARNWICK_ENGINE::lattice {

namespace {

// d / 2^grid as an integer, when it is one of magnitude <= 2^53.
bool coordinate(double d, int grid, std::int64_t& u) noexcept {
    const Dyadic parts = dyadic(d);
    if (parts.significand == 0) {
        u = 0;
        return true;
    }
    const int shift = parts.exponent - grid;
    if (shift < 0 || bit_width(parts.significand) + shift > 54) return false;
    const auto magnitude = static_cast<std::int64_t>(parts.significand << shift);
    if (magnitude > kTwoTo53) return false;
    u = parts.negative ? -magnitude : magnitude;
    return true;
}

// ceil(h / 2^grid) for finite h >= 0, capped at kBeyondReach.
std::int64_t ceiling_coordinate(double h, int grid) noexcept {
    assert(h >= 0);
    const Dyadic parts = dyadic(h);
    if (parts.significand == 0) return 0;
    if (parts.exponent >= grid) {
        const int shift = parts.exponent - grid;
        if (bit_width(parts.significand) + shift > 55) return kBeyondReach;
        return static_cast<std::int64_t>(parts.significand << shift);
    }
    const int shift = grid - parts.exponent;
    if (shift >= 64) return 1;
    const std::uint64_t below = parts.significand >> shift;
    const bool remainder = (parts.significand & ((std::uint64_t{1} << shift) - 1)) != 0;
    return static_cast<std::int64_t>(below + (remainder ? 1 : 0));
}

int include_in_grid(int grid, double d) noexcept {
    const Dyadic parts = dyadic(d);
    if (parts.significand != 0) grid = std::min(grid, parts.exponent);
    return grid;
}

// The exponent of the largest power of two dividing the finite among
// w[1..n-1], and w[0] too with leaf_on_grid; 1024 when all are zero.
int weights_grid(int n, const double* w, bool leaf_on_grid) noexcept {
    int grid = leaf_on_grid ? include_in_grid(1024, w[0]) : 1024;
    for (int j = 1; j < n; ++j) {
        if (std::isfinite(w[j])) grid = include_in_grid(grid, w[j]);
    }
    return grid;
}

// 2^970 keeps every lattice point of magnitude <= 2^53 below overflow.
bool place_on_grid(int n, const double* p, const double* w, int grid, int pieces, Problem& problem) noexcept {
    problem = {n, p, w, grid == 1024 ? 0 : grid, 0, 0, 0, 0, 0, 0, 0, pieces, certain_variables_drop_out(n, p), false};
    if (!std::isfinite(w[0]) || problem.grid > 970) return false;
    std::int64_t magnitude = 0;
    for (int j = 1; j < n; ++j) {
        if (!std::isfinite(w[j])) {
            problem.weights_not_finite = true;
            continue;
        }
        std::int64_t u;
        if (!coordinate(w[j], problem.grid, u)) return false;
        magnitude += u < 0 ? -u : u;
        if (magnitude > kTwoTo53) return false;
        u = row_point(u);
        switch (certainty(problem, p[j])) {
            case Certainty::absent: break;
            case Certainty::present: problem.present_above += u; break;
            case Certainty::uncertain: (u > 0 ? problem.positive_above : problem.negative_above) += u; break;
        }
    }
    problem.magnitude = magnitude;
    problem.top_class = ceiling_coordinate(top_class_start(w[0]), problem.grid);
    return true;
}

}  // namespace

bool place_on_lattice(int n, double x, const double* p, const double* w, int pieces, Problem& problem) noexcept {
    if (!place_on_grid(n, p, w, include_in_grid(weights_grid(n, w, false), x), pieces, problem)) return false;
    std::int64_t u;
    if (!root_coordinate(problem, x, u)) return false;
    set_roots(problem, u, u);
    return true;
}

bool place_weights(int n, const double* p, const double* w, bool leaf_on_grid, int pieces,
                   Problem& problem) noexcept {
    return place_on_grid(n, p, w, weights_grid(n, w, leaf_on_grid), pieces, problem);
}

bool root_coordinate(const Problem& problem, double x, std::int64_t& u) noexcept {
    if (!coordinate(x, problem.grid, u)) return false;
    return (u < 0 ? -u : u) <= kTwoTo53 - problem.magnitude;
}

}  // namespace tarnwick::TARNWICK_ENGINE::lattice
