/*
 * Sorts a case into one of two forms with an integer threshold, or into none. Equal positive
 * weights are tried first, so weights all 3 become "binomial" although they would also pass as
 * positive integers.
 */
#include "peer_cases.h"

#include <gmpxx.h>

#include <algorithm>
#include <cmath>

namespace tarnwick::accuracy {

namespace {

bool positive_integers(const std::vector<double>& w) {
    return std::all_of(w.begin(), w.end(), [](double v) { return v >= 1 && v < 0x1p53 && std::floor(v) == v; });
}

bool all_equal_and_positive(const std::vector<double>& w) {
    return w.front() > 0 && std::all_of(w.begin(), w.end(), [&](double v) { return v == w.front(); });
}

// The largest integer k with k*c <= x, in exact arithmetic.
long exact_floor_of_ratio(double x, double c) {
    // Doubles convert to rationals without rounding, and fdiv rounds down: x = -0.5 with c = 1
    // gives -1, where truncation would give 0.
    const mpq_class ratio = mpq_class(x) / mpq_class(c);
    mpz_class k;
    mpz_fdiv_q(k.get_mpz_t(), ratio.get_num_mpz_t(), ratio.get_den_mpz_t());
    return k.get_si();
}

}  // namespace

std::optional<PeerCase> peer_case(const Case& c) {
    // Infinities and NaN have no rational value, so they must not reach mpq_class.
    if (!std::isfinite(c.x)) return std::nullopt;
    if (all_equal_and_positive(c.w)) {
        return PeerCase{"binomial", exact_floor_of_ratio(c.x, c.w.front()), {}};
    }
    if (positive_integers(c.w)) {
        PeerCase peer{"generalized", exact_floor_of_ratio(c.x, 1), {}};
        for (double v : c.w) peer.values.push_back(static_cast<long>(v));
        return peer;
    }
    return std::nullopt;
}

}  // namespace tarnwick::accuracy
