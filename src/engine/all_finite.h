// Whether v[0..n-1] are all finite.
#pragma once

#include "tail.h"

#include <cmath>

namespace tarnwick::TARNWICK_ENGINE {

inline bool all_finite(int n, const double* v) noexcept {
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(v[i])) return false;
    }
    return true;
}

}  // namespace tarnwick::TARNWICK_ENGINE
