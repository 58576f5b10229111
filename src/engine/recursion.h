#pragma once

namespace tarnwick::engine {

// Leaf of the recursion: variable 0 alone against threshold t. The two
// comparisons are ordered, and a NaN makes both false.
inline double leaf(double t, double p0, double w0) noexcept {
    if (t < 0) return 0;
    if (t >= w0) return 1;
    return 1 - p0;
}

// The recursion itself, one frame per variable, for k >= 1.
double enumerate_recursively(int k, double t, const double* p, const double* w) noexcept;

}  // namespace tarnwick::engine
