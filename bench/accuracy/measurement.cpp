/*
 * Evaluates one case through subr and tarnwick_sf_many and judges each result against the exact
 * value for its own tail, under a bound whose rounding count is worked out separately per tail.
 */
#include "measurement.h"

#include "tarnwick.h"
#include "tarnwick_many.h"

#include <limits>

namespace tarnwick::accuracy {

namespace {

// A call that fails gives NaN, which no bound admits.
double upper_tail_of(const Case& c) {
    double value;
    // value is read only when the code is TARNWICK_OK, so it needs no initial value.
    const int code = tarnwick_sf_many(c.n, c.p.data(), c.w.data(), 1, &c.x, &value);
    return code == TARNWICK_OK ? value : std::numeric_limits<double>::quiet_NaN();
}

TailResult judged(double value, const mpq_class& exact, Tail tail, const Case& c) {
    const int roundings = rounding_count(tail, c.n, c.p.data());
    return {value, roundings, within_bound(value, exact, c.n, roundings)};
}

}  // namespace

Measurement measure(const Case& c) {
    Measurement m;
    m.exact = exact_values(c.n, c.x, c.p.data(), c.w.data());
    m.lower = judged(subr(c.n, c.x, c.p.data(), c.w.data()), m.exact.tree, Tail::lower, c);
    m.upper = judged(upper_tail_of(c), m.exact.upper_tree, Tail::upper, c);
    return m;
}

}  // namespace tarnwick::accuracy
