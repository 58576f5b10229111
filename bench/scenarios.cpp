#include "scenarios.h"

#include "support/moments.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>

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
    std::size_t index_below(std::size_t size) { return static_cast<std::size_t>(engine_() % size); }

    // Fisher-Yates, on this generator alone (std::shuffle's use of it is unspecified).
    void shuffle(std::vector<double>& values) {
        for (std::size_t i = values.size(); i > 1; --i) std::swap(values[i - 1], values[index_below(i)]);
    }

private:
    static std::mt19937_64 seed(std::uint32_t family, int n) {
        std::seed_seq sequence{family, static_cast<std::uint32_t>(n)};
        return std::mt19937_64(sequence);
    }
    std::mt19937_64 engine_;
};

// Seed families: the three tail scenarios share one so that they differ in x alone.
enum Family : std::uint32_t {
    kContinuous = 1, kUnitWeights, kLattice, kTenths, kFourWeights,
    kTenthsOneToTen, kThirds, kOneOrOnePointThree, kMillions, kOutlier, kSpecialWeight, kCertainThirds,
    kToTenThousand
};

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

// Half-way between two multiples of 1/steps near the mean. Every sum of the
// weights is such a multiple in exact arithmetic and within rounding of one
// in doubles, so no leaf sits at a jump of the distribution.
double between_grid_points(const Inputs& in, double steps) {
    return (std::floor(steps * mean_of(in.p, in.w)) + 0.5) / steps;
}

// Weights on a grid of 1/10 or 1/3, none of them dyadic: the rounded
// thresholds scatter around the grid, so distinct subtrees are many more
// than grid points, and how many depends on the order of the weights
// (tenths_one_to_ten, below the unnamed namespace, is the first).
Inputs thirds_one_to_six(int n) {
    Inputs in = draw(kThirds, n, [](Draws& d) { return d.integer_from_1_to(6) / 3; });
    in.x = between_grid_points(in, 3);
    return in;
}

Inputs one_or_one_point_three(int n) {
    Inputs in = draw(kOneOrOnePointThree, n, [](Draws& d) { return d.unit() < 0.5 ? 1.0 : 1.3; });
    in.x = between_grid_points(in, 10);
    return in;
}

Inputs alternating_seven_six_tenths(int n) {
    Inputs in;
    for (int i = 0; i < n; ++i) {
        in.p.push_back(0.5);
        in.w.push_back(i % 2 == 0 ? 0.7 : 0.6);
    }
    in.x = 0.65 * n / 2;
    return in;
}

// Integer weights 1...5 with three near 10^6 at random places: an integer
// lattice, but a window of the sum that is millions wide.
Inputs with_millions(int n) {
    Inputs in = draw(kMillions, n, [](Draws& d) { return d.integer_from_1_to(5); });
    Draws places(kMillions + 100, n);
    for (double large : {999983.0, 1000003.0, 1000033.0}) {
        std::size_t at;
        do at = places.index_below(static_cast<std::size_t>(n));
        while (in.w[at] > 5);
        in.w[at] = large;
    }
    in.x = std::floor(mean_of(in.p, in.w));
    return in;
}

// The Poisson binomial under a last weight of 10^6: absent, the threshold
// is beyond every sum below; present, it is the Poisson binomial's.
Inputs outlier_on_top(int n) {
    Inputs in = draw(kOutlier, n, [](Draws&) { return 1.0; });
    in.w.back() = 1e6;
    double total = 0;
    for (double v : in.p) total += v;
    in.x = std::floor(total) + 1e6;
    return in;
}

// All weights 1 but one, at a random place, that is not a number a lattice holds.
Inputs one_special_weight(int n, double special) {
    Inputs in = draw(kSpecialWeight, n, [](Draws&) { return 1.0; });
    Draws place(kSpecialWeight + 100, n);
    in.w[place.index_below(static_cast<std::size_t>(n))] = special;
    double total = 0;
    for (double v : in.p) total += v;
    in.x = std::floor(total);
    return in;
}

// A third of the variables never present, a third always, in random order:
// the distribution is that of the last third shifted by a third of n.
Inputs certain_thirds(int n) {
    Inputs in = binomial(n);
    Draws draws(kCertainThirds, n);
    const std::size_t third = static_cast<std::size_t>(n) / 3;
    for (std::size_t i = 0; i < third; ++i) {
        in.p[i] = 0;
        in.p[third + i] = 1;
    }
    draws.shuffle(in.p);
    double total = 0;
    for (double v : in.p) total += v;
    in.x = std::floor(total);
    return in;
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();

}  // namespace

Inputs binomial(int n) {
    Inputs in = draw(kUnitWeights, n, [](Draws&) { return 1.0; });
    in.x = std::floor(mean_of(in.p, in.w));
    return in;
}

// A window past the stack's widest lattice row from some 100 variables on.
Inputs tenths_one_to_ten(int n) {
    Inputs in = draw(kTenthsOneToTen, n, [](Draws& d) { return d.integer_from_1_to(10) / 10; });
    in.x = between_grid_points(in, 10);
    return in;
}

Inputs integers_to_ten_thousand(int n) {
    Inputs in = draw(kToTenThousand, n, [](Draws& d) { return d.integer_from_1_to(10000); });
    in.x = std::floor(mean_of(in.p, in.w));
    return in;
}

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
        {"tenths-k", {50, 60, 70, 80, 90, 100}, tenths_one_to_ten, true},
        {"thirds-k", {50, 75, 100, 150, 200}, thirds_one_to_six, true},
        {"one-or-1.3", {50, 75, 100, 150, 200}, one_or_one_point_three, true},
        {"alt-0.7-0.6", {50, 60, 70, 80, 90, 100, 110}, alternating_seven_six_tenths, true},
        {"equal-0.1-wide", {1000, 2000, 5000, 10000}, equal_tenths, true},
        {"with-millions", {200, 300, 500, 700, 1000}, with_millions, true},
        {"outlier-1e6", {1000, 2000, 5000, 10000, 150000}, outlier_on_top, true},
        {"weight-inf", {20, 25, 30, 35, 40}, [](int n) { return one_special_weight(n, kInfinity); }, true},
        {"weight-minus-inf", {20, 25, 30, 35, 40}, [](int n) { return one_special_weight(n, -kInfinity); }, true},
        {"weight-nan", {20, 25, 30, 35, 40},
         [](int n) { return one_special_weight(n, std::numeric_limits<double>::quiet_NaN()); }, true},
        {"zeros-and-ones", {10000, 100000, 1000000}, certain_thirds, true},
    };
    return all;
}

}  // namespace tarnwick::bench
