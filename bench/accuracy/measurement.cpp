#include "measurement.h"

#include "error_bound.h"

#include "tarnwick.h"

namespace tarnwick::accuracy {

Measurement measure(const Case& c) {
    Measurement m;
    m.result = subr(c.n, c.x, c.p.data(), c.w.data());
    m.exact = exact_values(c.n, c.x, c.p.data(), c.w.data());
    m.roundings = rounding_count(c.n, c.p.data());
    m.within_bound = within_bound(m.result, m.exact.tree, c.n, m.roundings);
    return m;
}

}  // namespace tarnwick::accuracy
