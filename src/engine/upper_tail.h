// The upper tail's copy of the engine (tail.h), for translation units
// compiled with the lower tail's headers: the companion's boundary and its
// tests. Each declaration is that of engine.h or many_thresholds.h in
// tarnwick::upper_tail_engine.
#pragma once

#include "heap.h"

#include <cstddef>

namespace tarnwick::upper_tail_engine {

double evaluate(int n, double x, const double* p, const double* w) noexcept;
ManyOutcome evaluate_many(int n, const double* p, const double* w, std::ptrdiff_t m, const double* x,
                          double* out, const Heap& heap) noexcept;
ManyOutcome quantile_many(int n, const double* p, const double* w, std::ptrdiff_t m, const double* level,
                          double* out, const Heap& heap) noexcept;

}  // namespace tarnwick::upper_tail_engine
