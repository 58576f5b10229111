#pragma once

#include "arithmetic.h"

namespace tarnwick::engine {

// The recursion itself, one frame per variable, for k >= 1.
double enumerate_recursively(int k, double t, const double* p, const double* w) noexcept;

}  // namespace tarnwick::engine
