#include "strict_arithmetic.h"

#include "lattice_coordinates.h"

#include "arithmetic.h"
#include "certain_variables.h"

#include <algorithm>
#include <cmath>

namespace tarnwick::engine::lattice {

namespace {

// d / 2^grid as an integer, when it is one of magnitude <= 2^53; d a
// multiple of 2^grid below 2^(grid + 54) in magnitude (Scale).
bool coordinate(const Scale& scale, double d, std::int64_t& u) noexcept {
    const double scaled = scale.of(d);
    if (scaled > 0x1p53 || scaled < -0x1p53) return false;
    u = static_cast<std::int64_t>(scaled);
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

// The exponent of the largest power of two dividing x and the finite among
// w[1..n-1], and a bound: each is below 2^top in magnitude. A normal d with
// biased exponent b is below 2^(b - 1022); a subnormal below 2^-1022.
struct Span {
    int grid, top;
};

Span lattice_span(int n, double x, const double* w) noexcept {
    int grid = 1024, biased = 1;
    const auto include = [&grid, &biased](double d) {
        const Dyadic parts = dyadic(d);
        if (parts.significand != 0) grid = std::min(grid, parts.exponent);
        biased = std::max(biased, static_cast<int>((bits_of(d) >> 52) & 0x7ff));
    };
    include(x);
    for (int j = 1; j < n; ++j) {
        if (std::isfinite(w[j])) include(w[j]);
    }
    return {grid == 1024 ? 0 : grid, biased - 1022};
}

}  // namespace

// 2^970 keeps every lattice point of magnitude <= 2^53 below overflow. A
// value at or above 2^(grid + 54) has a coordinate above 2^53: a top more
// than 54 above the grid comes from a normal value at least 2^(top - 1), so
// the call is off the lattice, and otherwise every value is within Scale's
// premise. (Subnormals alone give top = -1021, at most 53 above any grid.)
bool place_on_lattice(int n, double x, const double* p, const double* w, int pieces, Problem& problem) noexcept {
    if (!std::isfinite(w[0])) return false;
    const Span span = lattice_span(n, x, w);
    if (span.grid > 970 || span.top - span.grid > 54) return false;
    problem = {n, p, w, span.grid, dividing_by_power_of_two(span.grid), 0, 0, 0, 0, 0, pieces,
               probabilities_in_unit_interval(n, p), false};
    if (!coordinate(problem.scale, x, problem.root)) return false;
    std::int64_t magnitude = problem.root < 0 ? -problem.root : problem.root;
    for (int j = 1; j < n; ++j) {
        if (!std::isfinite(w[j])) {
            problem.weights_not_finite = true;
            continue;
        }
        std::int64_t u;
        if (!coordinate(problem.scale, w[j], u)) return false;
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
