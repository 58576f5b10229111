#include "scenarios.h"

#include "support/moments.h"

#include <cmath>
#include <cstdint>
#include <random>

namespace tarnwick::bench {

namespace {

using test::mean_of;
using test::standard_deviation_of;

// mt19937_64 and seed_seq are fully specified by the standard, unlike the
// standard distributions, so the draws below are the same everywhere.
class Draws {
public:
    Draws(std::uint32_t family, int n) : engine_(seed(family, n)) {}

    // 53 random bits scaled into [0, 1): every value exactly representable.
    double unit() { return static_cast<double>(engine_() >> 11) * 0x1p-53; }
    double uniform(double hi) { return hi * unit(); }
    double integer_from_1_to(unsigned hi) { return static_cast<double>(1 + engine_() % hi); }

private:
    static std::mt19937_64 seed(std::uint32_t family, int n) {
        std::seed_seq sequence{family, static_cast<std::uint32_t>(n)};
        return std::mt19937_64(sequence);
    }
    std::mt19937_64 engine_;
};

// Seed families: the three tail scenarios share one so that they differ in x alone.
enum Family : std::uint32_t { kContinuous = 1, kUnitWeights, kLattice, kTenths, kFourWeights };

template <class Weight>
Inputs draw(Family family, int n, Weight weight) {
    Draws draws(family, n);
    Inputs in;
    for (int i = 0; i < n; ++i) {
        in.p.push_back(draws.unit());
        in.w.push_back(weight(draws));
    }
    return in;
}

Inputs continuous(int n) {
    return draw(kContinuous, n, [](Draws& d) { return d.uniform(3); });
}

Inputs dense(int n) {
    Inputs in = continuous(n);
    double total = 0;
    for (double v : in.w) total += v;
    in.x = total / 2;
    return in;
}

Inputs upper_tail(int n) {
    Inputs in = continuous(n);
    in.x = mean_of(in.p, in.w) + 4 * standard_deviation_of(in.p, in.w);
    return in;
}

Inputs lower_tail(int n) {
    Inputs in = continuous(n);
    in.x = mean_of(in.p, in.w) - 4 * standard_deviation_of(in.p, in.w);
    return in;
}

Inputs binomial(int n) {
    Inputs in = draw(kUnitWeights, n, [](Draws&) { return 1.0; });
    in.x = std::floor(mean_of(in.p, in.w));
    return in;
}

Inputs lattice(int n) {
    Inputs in = draw(kLattice, n, [](Draws& d) { return d.integer_from_1_to(5); });
    in.x = std::floor(mean_of(in.p, in.w));
    return in;
}

// 0.1 is not dyadic, so partial sums of the weights drift off the multiples
// k*0.1 and a threshold k*0.1 sits right where rounding decides the leaves.
Inputs equal_tenths(int n) {
    Inputs in = draw(kTenths, n, [](Draws&) { return 0.1; });
    in.x = std::round(mean_of(in.p, in.w) / 0.1) * 0.1;
    return in;
}

// Real weights above 1.1 and x = 2.5: at most two variables fit under x,
// so the distinct subtrees grow polynomially while the leaves double.
Inputs two_fit(int n) {
    Inputs in;
    for (int i = 0; i < n; ++i) {
        in.p.push_back(0.5);
        in.w.push_back(1.1 + i / 64.0);
    }
    in.x = 2.5;
    return in;
}

// Four distinct weights of mixed sign, off any lattice, and p with values
// outside [0, 1] (no tail saturates): thresholds recur along many paths, the
// case for the step table's window and the repeat cache.
Inputs four_weights(int n) {
    const double weights[] = {0.7, -0.3, 1.1, -1.9};
    Inputs in = draw(kFourWeights, n, [](Draws&) { return 0.0; });
    for (int i = 0; i < n; ++i) in.w[static_cast<std::size_t>(i)] = weights[i % 4];
    for (int i : {5, 11, 17}) {
        if (i < n) in.p[static_cast<std::size_t>(i)] = i == 11 ? -0.25 : 1.5;
    }
    in.x = 0.5;
    return in;
}

}  // namespace

const std::vector<Scenario>& scenarios() {
    static const std::vector<Scenario> all = {
        {"small", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, dense},
        {"dense", {20, 22, 24, 26, 28, 30, 32}, dense},
        {"upper-tail", {20, 22, 24, 26, 28, 30, 32}, upper_tail},
        {"lower-tail", {20, 22, 24, 26, 28, 30, 32}, lower_tail},
        {"binomial", {26, 200, 1000, 5000, 10000, 20000, 100000, 1000000}, binomial},
        {"lattice", {24, 60, 200, 1000, 5000, 20000, 100000}, lattice},
        {"two-fit", {24, 84, 120, 1000, 10000}, two_fit},
        {"four-weights", {24, 40, 50, 58, 64}, four_weights},
        {"equal-0.1", {24, 200}, equal_tenths},
    };
    return all;
}

}  // namespace tarnwick::bench
