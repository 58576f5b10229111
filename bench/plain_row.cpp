#include "plain_row.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tarnwick::bench {

namespace {

// With integer weights and an integer x below 2^53 no threshold rounds, so
// the subtree of count k at threshold t is a function F_k(t) of the integer t:
//   F_1(t) = 0 for t < 0, 1 for t >= w[0], 1 - p[0] between;
//   F_k(t) = (1 - q) F_{k-1}(t) + q F_{k-1}(t - v),  q = p[k-1], v = w[k-1].
// The root reads count k only at x minus a sum of weights above k, so at
// t in [x - R_k, x] (R_k the sum of w[k..n-1]), and of those only
// [max(0, x - R_k), min(W_k - 1, x)] (W_k the sum of w[0..k-1]) is live:
// - t < 0: every leaf below is 0 (subtracting v >= 0 only lowers t), and
//   (1 - q)*(+0) + q*(+0) is +0 for q in [0, 1];
// - t >= W_k: both children are at or above W_{k-1}, so the value is the
//   chain top_1 = 1, top_k = (1 - q) top_{k-1} + q top_{k-1}.
// The same two arguments trim a row further: if F_k is +0 on all of the live
// range below a, then F_{k+1} is +0 below a too (both children lie below a);
// if F_k is top_k from b + 1 up, F_{k+1} is top_{k+1} from b + v + 1 up. So a
// row holds [a, b] only, the run of exact +0 at its bottom and of top_k's
// bits at its top cut away, and row k+1 is computed over [a, b + v] alone.
// What row k+1 reads of row k lies in [x - R_k, x]: in [a, b], or at an end.
struct Row {
    std::int64_t a, b;    // the thresholds held, b = a - 1 when none
    std::int64_t origin;  // the threshold of values[0]
    double top;
    double* values;

    double at(std::int64_t t) const {
        if (t < a) return 0;
        if (t > b) return top;
        return values[t - origin];
    }
};

// Row k+1 over [lo, hi], from row k. Where both reads are held in `below`,
// the loop the compiler vectorises; the rest, within v of the ends, reads
// an end of `below`.
void next_row(const Row& below, double q, std::int64_t v, std::int64_t lo, std::int64_t hi, Row& row) {
    const double absent = 1 - q;
    row.origin = lo;
    const std::int64_t inner_lo = std::max(lo, below.a + v);
    const std::int64_t inner_hi = std::min(hi, below.b);
    auto edge = [&](std::int64_t t) { row.values[t - lo] = absent * below.at(t) + q * below.at(t - v); };
    std::int64_t t = lo;
    for (; t <= hi && t < inner_lo; ++t) edge(t);
    if (t <= inner_hi) {
        double* __restrict out = row.values + (t - lo);
        const double* absent_child = below.values + (t - below.origin);
        const double* present_child = below.values + (t - v - below.origin);
        const std::int64_t count = inner_hi - t + 1;
        for (std::int64_t i = 0; i < count; ++i) out[i] = absent * absent_child[i] + q * present_child[i];
        t = inner_hi + 1;
    }
    for (; t <= hi; ++t) edge(t);
}

bool same_bits(double u, double v) {
    std::uint64_t bu, bv;
    std::memcpy(&bu, &u, sizeof bu);
    std::memcpy(&bv, &v, sizeof bv);
    return bu == bv;
}

// Cuts the runs of +0 and of top's bits off the ends of [lo, hi].
void trim(std::int64_t lo, std::int64_t hi, Row& row) {
    while (lo <= hi && same_bits(row.values[lo - row.origin], 0.0)) ++lo;
    while (hi >= lo && same_bits(row.values[hi - row.origin], row.top)) --hi;
    row.a = lo;
    row.b = hi;
}

}  // namespace

bool plain_row_applies(const Inputs& in) {
    double total = 0;
    for (std::size_t i = 0; i < in.p.size(); ++i) {
        if (!(in.p[i] >= 0 && in.p[i] <= 1) || !(in.w[i] >= 0) || in.w[i] != std::floor(in.w[i])) return false;
        total += in.w[i];
    }
    return !in.p.empty() && in.x == std::floor(in.x) && total + std::fabs(in.x) < 0x1p53;
}

double plain_row(int n, double x, const double* p, const double* w) {
    // below_sum[k] = W_k.
    std::vector<std::int64_t> below_sum(static_cast<std::size_t>(n) + 1, 0);
    for (std::size_t k = 1; k <= below_sum.size() - 1; ++k)
        below_sum[k] = below_sum[k - 1] + static_cast<std::int64_t>(w[k - 1]);
    const std::int64_t all = below_sum.back();
    if (x < 0) return 0;
    if (x >= static_cast<double>(all)) {
        double top = 1;
        for (int k = 2; k <= n; ++k) top = (1 - p[k - 1]) * top + p[k - 1] * top;
        return top;
    }
    const auto target = static_cast<std::int64_t>(x);
    auto live_lo = [&](int k) { return std::max<std::int64_t>(0, target - (all - below_sum[static_cast<std::size_t>(k)])); };
    auto live_hi = [&](int k) { return std::min(below_sum[static_cast<std::size_t>(k)] - 1, target); };
    std::int64_t widest = 1;
    for (int k = 1; k <= n; ++k) widest = std::max(widest, live_hi(k) - live_lo(k) + 1);
    std::vector<double> first(static_cast<std::size_t>(widest)), second(static_cast<std::size_t>(widest));
    Row below{0, 0, live_lo(1), 1, first.data()};
    std::fill(first.begin(), first.begin() + std::max<std::int64_t>(0, live_hi(1) - live_lo(1) + 1), 1 - p[0]);
    trim(live_lo(1), live_hi(1), below);
    for (int k = 2; k <= n; ++k) {
        const double q = p[k - 1];
        const auto v = static_cast<std::int64_t>(w[k - 1]);
        Row row{0, 0, 0, (1 - q) * below.top + q * below.top,
                below.values == first.data() ? second.data() : first.data()};
        const std::int64_t lo = std::max(live_lo(k), below.a), hi = std::min(live_hi(k), below.b + v);
        next_row(below, q, v, lo, hi, row);
        trim(lo, hi, row);
        below = row;
    }
    return below.at(target);
}

}  // namespace tarnwick::bench
