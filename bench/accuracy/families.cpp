#include "families.h"

#include "support/moments.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace tarnwick::accuracy {

namespace {

using test::mean_of;
using test::total_of;
using test::standard_deviation_of;

// mt19937_64 and seed_seq are fully specified by the standard, unlike the
// standard distributions, so the draws below are the same everywhere.
class Draws {
public:
    Draws(std::uint32_t family, unsigned index) : engine_(seed(family, index)) {}

    // Uniform on [0, 1) at the full resolution of a double: a random
    // significand in a binade [2^-k-1, 2^-k) chosen with probability 2^-k-1.
    // A draw on the grid 2^-53 would make every 1 - p exact and hide the
    // rounding of the complement.
    double probability() {
        int binade = 1;
        while (binade < 1074 && (engine_() & 1) == 0) ++binade;
        const double significand = 1 + static_cast<double>(engine_() >> 12) * 0x1p-52;
        return std::ldexp(significand, -binade);
    }
    double uniform(double lo, double hi) { return lo + (hi - lo) * static_cast<double>(engine_() >> 11) * 0x1p-53; }
    int integer(int lo, int hi) { return lo + static_cast<int>(engine_() % static_cast<std::uint64_t>(hi - lo + 1)); }
    bool coin() { return (engine_() & 1) != 0; }

private:
    static std::mt19937_64 seed(std::uint32_t family, unsigned index) {
        std::seed_seq sequence{family, static_cast<std::uint32_t>(index)};
        return std::mt19937_64(sequence);
    }
    std::mt19937_64 engine_;
};

enum FamilyId : std::uint32_t {
    kDense = 1, kLowerTail, kUpperTail, kBinomial, kLattice, kTenths, kNearZero, kNearOne, kOutside, kFarUpperTail
};

template <class Probability, class Weight>
Case draw_case(int n, Probability probability, Weight weight) {
    Case c;
    c.n = n;
    for (int i = 0; i < n; ++i) {
        c.p.push_back(probability());
        c.w.push_back(weight());
    }
    return c;
}

// Half the thresholds are a sum of a random subset of the weights, added in
// index order as a caller would: they sit on a boundary of the distribution,
// where the recursion's rounded subtractions may class a leaf differently.
Case dense(unsigned index) {
    Draws d(kDense, index);
    Case c = draw_case(d.integer(4, 18), [&] { return d.probability(); }, [&] { return d.uniform(0, 3); });
    if (d.coin()) {
        for (double v : c.w)
            if (d.coin()) c.x += v;
    } else {
        c.x = d.uniform(0.25, 0.75) * total_of(c.w);
    }
    return c;
}

// Integer weights 1..3, so that the peer can take the same cases; the
// threshold z standard deviations from the mean, clamped to the support.
Case small_integer_weights(FamilyId family, unsigned index, double z_lo, double z_hi) {
    Draws d(family, index);
    Case c = draw_case(d.integer(20, 200), [&] { return d.probability(); },
                       [&] { return static_cast<double>(d.integer(1, 3)); });
    const double z = d.uniform(z_lo, z_hi);
    c.x = std::clamp(std::floor(mean_of(c.p, c.w) + z * standard_deviation_of(c.p, c.w)), 0.0, total_of(c.w) - 1);
    return c;
}

// Down to P = prod(1 - p) near 1e-80 at x = 0: where relative accuracy is all that counts.
Case lower_tail(unsigned index) { return small_integer_weights(kLowerTail, index, -12, -2); }

// 1 - P from about 1e-2 down to the rounding of 1.
Case upper_tail(unsigned index) { return small_integer_weights(kUpperTail, index, 2, 8); }

Case binomial(unsigned index) {
    Draws d(kBinomial, index);
    Case c = draw_case(d.integer(10, 200), [&] { return d.probability(); }, [] { return 1.0; });
    c.x = std::clamp(std::round(mean_of(c.p, c.w) + d.uniform(-3, 3) * standard_deviation_of(c.p, c.w)), 0.0, double(c.n));
    return c;
}

Case lattice(unsigned index) {
    Draws d(kLattice, index);
    Case c = draw_case(d.integer(10, 200), [&] { return d.probability(); },
                       [&] { return static_cast<double>(d.integer(1, 5)); });
    c.x = std::max(0.0, std::floor(mean_of(c.p, c.w) + d.uniform(-3, 3) * standard_deviation_of(c.p, c.w)));
    return c;
}

// The threshold k * 0.1, either as the product k * 0.1 or as 0.1 added k
// times: both near k times the double 0.1, not on it, so rounded
// subtractions of 0.1 decide leaves on the boundary.
Case equal_tenths(unsigned index) {
    Draws d(kTenths, index);
    Case c = draw_case(d.integer(10, 200), [&] { return d.probability(); }, [] { return 0.1; });
    const double k = std::max(0.0, std::round((mean_of(c.p, c.w) + d.uniform(-3, 3) * standard_deviation_of(c.p, c.w)) / 0.1));
    if (d.coin()) {
        c.x = k * 0.1;
    } else {
        for (double i = 0; i < k; ++i) c.x += 0.1;
    }
    return c;
}

// p log-uniform in [1e-12, 1e-2]: 1 - p rounds at every variable, the
// largest rounding count the bound allows.
Case near_zero(unsigned index) {
    Draws d(kNearZero, index);
    Case c = draw_case(d.integer(10, 200), [&] { return std::pow(10.0, d.uniform(-12, -2)); }, [] { return 1.0; });
    c.x = d.integer(0, 3);
    return c;
}

// 1 - p log-uniform in [1e-12, 1e-2] (1 - p then exact); x = n - 1 - j asks
// for j + 1 or more variables absent, a small probability.
Case near_one(unsigned index) {
    Draws d(kNearOne, index);
    Case c = draw_case(d.integer(10, 200), [&] { return 1 - std::pow(10.0, d.uniform(-12, -2)); }, [] { return 1.0; });
    c.x = c.n - 1 - d.integer(0, 3);
    return c;
}

// P(S > t) for t = 0..n-1 of the Poisson binomial S = sum B[i], from its
// distribution in doubles. Every term is non-negative, so each tail is
// within some n ulps: ample for placing a threshold, and independent of the
// library.
std::vector<double> poisson_binomial_upper_tails(const std::vector<double>& p) {
    std::vector<double> mass(p.size() + 1, 0.0);
    mass[0] = 1;
    for (std::size_t i = 0; i < p.size(); ++i) {
        for (std::size_t k = i + 1; k > 0; --k) mass[k] = (1 - p[i]) * mass[k] + p[i] * mass[k - 1];
        mass[0] *= 1 - p[i];
    }
    std::vector<double> tails(p.size());
    double above = 0;
    for (std::size_t t = p.size(); t-- > 0;) tails[t] = above += mass[t + 1];
    return tails;
}

// A Poisson binomial with small p, the threshold the largest t whose tail
// P(S > t) is still at least a level 10^-2 to 10^-300 (the top of the
// support, n - 1, where even its tail is larger): upper tails down to
// 1e-300, most of them far below 2^-53, where 1 - P(S <= x) is 0.
Case far_upper_tail(unsigned index) {
    Draws d(kFarUpperTail, index);
    Case c = draw_case(d.integer(20, 200), [&] { return std::pow(10.0, d.uniform(-4, std::log10(0.5))); },
                       [] { return 1.0; });
    const double level = std::pow(10.0, -d.uniform(2, 300));
    const std::vector<double> tails = poisson_binomial_upper_tails(c.p);
    std::size_t t = tails.size() - 1;
    while (t > 0 && tails[t] < level) --t;
    c.x = static_cast<double>(t);
    return c;
}

// p in [-4, 5]: factors 1 - q and q of both signs and of several units, so
// the two terms of a node can cancel, and nothing bounds the relative error.
Case outside_unit_interval(unsigned index) {
    Draws d(kOutside, index);
    Case c = draw_case(d.integer(2, 12), [&] { return d.uniform(-4, 5); }, [&] { return d.uniform(0, 3); });
    c.x = d.uniform(0, 1) * total_of(c.w);
    return c;
}

}  // namespace

const std::vector<Family>& families() {
    static const std::vector<Family> all = {
        {"dense", "n 4..18, p uniform, w uniform in [0, 3), x a subset sum or inside the range", true, dense},
        {"lower-tail", "n 20..200, w in {1,2,3}, x 2 to 12 standard deviations below the mean", true, lower_tail},
        {"upper-tail", "n 20..200, w in {1,2,3}, x 2 to 8 standard deviations above the mean", true, upper_tail},
        {"binomial", "n 10..200, w = 1, x within 3 standard deviations of the mean", true, binomial},
        {"lattice", "n 10..200, w in {1..5}, x within 3 standard deviations of the mean", true, lattice},
        {"equal-0.1", "n 10..200, w = 0.1, x = k*0.1 or 0.1 added k times", true, equal_tenths},
        {"p-near-0", "n 10..200, w = 1, p in [1e-12, 1e-2] log-uniform, x in 0..3", true, near_zero},
        {"p-near-1", "n 10..200, w = 1, 1 - p in [1e-12, 1e-2] log-uniform, x in n-4..n-1", true, near_one},
        {"far-upper-tail", "n 20..200, w = 1, p in [1e-4, 0.5] log-uniform, x the last point with "
                           "P(S > x) at least 10^-2..10^-300, or n - 1", true, far_upper_tail},
        {"p-outside", "n 2..12, p uniform in [-4, 5], w uniform in [0, 3)", false, outside_unit_interval},
    };
    return all;
}

}  // namespace tarnwick::accuracy
