#include "strict_arithmetic.h"
#include "tail.h"

#include "lattice_coordinates.h"

#include "arithmetic.h"
#include "certain_variables.h"

#include <algorithm>
#include <cmath>

namespace tarnwick::engine::lattice {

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

// The exponent of the largest power of two dividing x and w[1..n-1].
int common_grid(int n, double x, const double* w) noexcept {
    int grid = 1024;
    const auto include = [&grid](double d) {
        const Dyadic parts = dyadic(d);
        if (parts.significand != 0) grid = std::min(grid, parts.exponent);
    };
    include(x);
    for (int j = 1; j < n; ++j) {
        if (std::isfinite(w[j])) include(w[j]);
    }
    return grid == 1024 ? 0 : grid;
}

}  // namespace

// 2^970 keeps every lattice point of magnitude <= 2^53 below overflow.
bool place_on_lattice(int n, double x, const double* p, const double* w, int pieces, Problem& problem) noexcept {
    problem = {n, p, w, common_grid(n, x, w), 0, 0, 0, 0, 0, pieces, certain_variables_drop_out(n, p), false};
    if (!std::isfinite(w[0])) return false;
    if (problem.grid > 970 || !coordinate(x, problem.grid, problem.root)) return false;
    std::int64_t magnitude = problem.root < 0 ? -problem.root : problem.root;
    for (int j = 1; j < n; ++j) {
        if (!std::isfinite(w[j])) {
            problem.weights_not_finite = true;
            continue;
        }
        std::int64_t u;
        if (!coordinate(w[j], problem.grid, u)) return false;
        magnitude += u < 0 ? -u : u;
        if (magnitude > kTwoTo53) return false;
        switch (certainty(problem, p[j])) {
            case Certainty::absent: break;
            case Certainty::present: problem.present_above += u; break;
            case Certainty::uncertain: (u > 0 ? problem.positive_above : problem.negative_above) += u; break;
        }
    }
    problem.top_class = ceiling_coordinate(top_class_start(w[0]), problem.grid);
    return true;
}

}  // namespace tarnwick::engine::lattice
