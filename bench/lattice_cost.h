// The lattice programme's cost per point, and the floor it is measured
// against.
#pragma once

#include "scenarios.h"

#include <cstdint>
#include <optional>

namespace tarnwick::bench {

// The segment points the lattice programme computes for the input, over
// every count; empty where it declines the input. Past ten variables with
// finite weights and threshold the dispatcher tries it first, so there an
// accepted input is what subr ran.
std::optional<std::int64_t> lattice_points(const Inputs& in, int n);

// A bare count up of a row of `width` points, as the programme takes one,
// `counts` times: two products and a sum a point, loaded and stored, with no
// NaN tracking, no window and no pieces, in AVX2 where the CPU has it. The
// fastest of several timings, in nanoseconds per point.
double bare_pass_ns_per_point(std::int64_t width, int counts);

}  // namespace tarnwick::bench
