/*
 * Compares doubles with rationals in GMP arithmetic. A finite double converts to mpq_class without
 * rounding, so distances and the bound test are exact; the two error measures round just once, in
 * the closing get_d. NaN has no rational value and is therefore turned away before any conversion.
 */
#include "error_bound.h"

#include <cmath>
#include <limits>

namespace tarnwick::accuracy {

namespace {

mpq_class power_of_two(long exponent) {
    mpq_class result = 1;
    if (exponent >= 0) {
        mpq_mul_2exp(result.get_mpq_t(), result.get_mpq_t(), static_cast<unsigned long>(exponent));
    } else {
        mpq_div_2exp(result.get_mpq_t(), result.get_mpq_t(), static_cast<unsigned long>(-exponent));
    }
    return result;
}

// floor(log2 a) for a > 0: the bit lengths of numerator and denominator
// place it within one of the right value.
long binade_of(const mpq_class& a) {
    // For 1/3 the bit lengths 1 and 2 give e = -1; 1/3 lies below 2^-1, so e drops to -2. For 3/4
    // they give 2 - 3 = -1, which stands.
    long e = static_cast<long>(mpz_sizeinbase(a.get_num_mpz_t(), 2)) -
             static_cast<long>(mpz_sizeinbase(a.get_den_mpz_t(), 2));
    if (a < power_of_two(e)) --e;
    return e;
}

mpq_class unit_in_last_place(const mpq_class& magnitude) {
    // Clamping the binade at -1022 keeps the spacing at 2^-1074 for subnormal magnitudes.
    return power_of_two(std::max(binade_of(magnitude), -1022L) - 52);
}

const mpq_class& unit_roundoff() {
    static const mpq_class u = power_of_two(-53);
    return u;
}

}  // namespace

double ulps_from(double value, const mpq_class& exact) {
    if (std::isnan(value)) return std::numeric_limits<double>::infinity();
    const mpq_class distance = abs(mpq_class(value) - exact);
    if (distance == 0) return 0;
    if (exact == 0) return std::numeric_limits<double>::infinity();
    return mpq_class(distance / unit_in_last_place(abs(exact))).get_d();
}

double relative_error(double value, const mpq_class& exact) {
    if (std::isnan(value)) return std::numeric_limits<double>::infinity();
    const mpq_class distance = abs(mpq_class(value) - exact);
    if (distance == 0) return 0;
    if (exact == 0) return std::numeric_limits<double>::infinity();
    return mpq_class(distance / abs(exact)).get_d();
}

int rounding_count(Tail tail, int n, const double* p) {
    int inexact_complements = 0;
    for (int i = tail == Tail::lower ? 0 : 1; i < n; ++i) {
        // The left side subtracts in double and then converts, the right side subtracts exactly;
        // they differ just when the complement rounds.
        if (mpq_class(1 - p[i]) != 1 - mpq_class(p[i])) ++inexact_complements;
    }
    return 2 * (n - 1) + inexact_complements;
}

bool within_bound(double value, const mpq_class& exact, int n, int m) {
    if (std::isnan(value)) return false;
    const mpq_class mu = m * unit_roundoff();
    const mpq_class gamma = mu / (1 - mu);
    // The absolute term still admits tiny errors when exact is 0, where the relative term
    // vanishes.
    return abs(mpq_class(value) - exact) <= gamma * abs(exact) + n * power_of_two(-1074);
}

double bound_in_ulps(int m) {
    return m / (1 - m * 0x1p-53);
}

}  // namespace tarnwick::accuracy
