// Inputs whose lattice window is exactly `width` points wide at every count
// between the second and the last: a weight A = width - 1 above variable 1
// and another on top, weights 1 elsewhere, x = A. The leaves are 1 - p0 at
// 0, and with p inside (0.3, 0.7) no value rounds to 0 or 1 at the counts
// used, so no end is trimmed.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace tarnwick::test {

struct WideLatticeWindow {
    std::vector<double> p, w;
    double x;

    WideLatticeWindow(int n, std::int64_t width) {
        const double a = static_cast<double>(width - 1);
        std::mt19937_64 rng(static_cast<std::uint64_t>(width));
        std::uniform_real_distribution<double> inside(0.3, 0.7);
        for (int i = 0; i < n; ++i) {
            p.push_back(inside(rng));
            w.push_back(i == 1 || i == n - 1 ? a : 1.0);
        }
        x = a;
    }
};

// Inputs whose lattice window widens twice: weight 1 under weights 4000 and
// 8003 (a window of 4001 points at count 2, 12004 from count 3 on) and their
// sum on top, weights 1 elsewhere, x = that sum, p inside (0.3, 0.7). A row
// grown to twice the first width is outgrown at count 3.
struct WideningLatticeWindow {
    static constexpr std::int64_t kWidest = 12004;
    std::vector<double> p, w;
    double x = 12003;

    explicit WideningLatticeWindow(int n) {
        std::mt19937_64 rng(static_cast<std::uint64_t>(n));
        std::uniform_real_distribution<double> inside(0.3, 0.7);
        for (int i = 0; i < n; ++i) {
            p.push_back(inside(rng));
            w.push_back(i == 1 ? 4000 : i == 2 ? 8003 : i == n - 1 ? x : 1.0);
        }
    }
};

}  // namespace tarnwick::test
