/*
 * Times calls that answer many thresholds or levels at once against the single calls they replace,
 * and checks what they returned. run_companion_scenarios selects entries from a table by name and
 * runs each at its counts. A scenario builds its inputs, hands callables to
 * time_calls_side_by_side, prints one row and then reports disagreements beneath it. The callables
 * write into vectors the scenario owns, so the checks can read them only after the timing has run.
 * Timings come back in the order of the callables, and the printed columns rely on that order.
 */
#include "many.h"

#include "measurement.h"
#include "plain_row.h"
#include "scenarios.h"

#include "support/bits.h"
#include "tarnwick.h"
#include "tarnwick_many.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tarnwick::bench {

namespace {

// Each call's batches must add up to this much time, besides numbering at least kMinimumRuns,
// before the timing stops.
constexpr double kMinTotalSeconds = 0.2;

// Separate calls are timed on every stride-th threshold of the m and scaled
// to m: at most 200 of them.
constexpr std::size_t kMostSeparateCalls = 200;

using Many = int (*)(int, const double*, const double*, std::ptrdiff_t, const double*, double*);

// One companion call over `in`'s variables, into `out`; its value for the
// timing is the first result.
std::function<double()> many_call(Many entry, const Inputs& in, const std::vector<double>& x,
                                  std::vector<double>& out) {
    // The inputs, thresholds and output are held by reference and must outlive the callable. `out`
    // needs one element per entry of x before the first call, since the entry gets only a raw
    // pointer, and at least one for front(). For the quantile entries x carries levels instead of
    // thresholds.
    return [entry, &in, &x, &out] {
        const int n = static_cast<int>(in.p.size());
        entry(n, in.p.data(), in.w.data(), static_cast<std::ptrdiff_t>(x.size()), x.data(), out.data());
        return out.front();
    };
}

// x is captured by value, so a temporary will do, while `in` is held by reference and must stay
// alive.
std::function<double()> subr_call(const Inputs& in, double x) {
    return [&in, x] { return subr(static_cast<int>(in.p.size()), x, in.p.data(), in.w.data()); };
}

// Compares representations, which tells +0 from -0 where == would not.
bool same(double a, double b) { return test::bits_of(a) == test::bits_of(b); }

// Returns false whatever it is given, so that a caller can print the difference and clear its
// verdict in one expression.
bool report_difference(std::FILE* out, const char* scenario, int n, const char* side, double x, double got,
                       double expected) {
    std::fprintf(out, "  %s n = %d: %s gives %s at x = %a, one call %s\n", scenario, n, side, test::hex(got).c_str(),
                 x, test::hex(expected).c_str());
    return false;
}

// Thresholds x in both tails, beside one subr call at in.x and the
// separate calls they replace (every stride-th, scaled).
bool over_thresholds(std::FILE* out, const char* scenario, int n, const Inputs& in, const std::vector<double>& x) {
    // Division rounded up: 1001 thresholds give (1001 + 199) / 200 = 6, so indices 0, 6, ..., 996
    // are sampled, 167 in all. Up to 200 thresholds give a stride of 1 and every one is sampled.
    const std::size_t stride = (x.size() + kMostSeparateCalls - 1) / kMostSeparateCalls;
    std::vector<double> sampled;
    for (std::size_t i = 0; i < x.size(); i += stride) sampled.push_back(x[i]);
    std::vector<double> lower(x.size()), upper(x.size());
    // The whole run over the sampled thresholds counts as one timed evaluation; returning the last
    // value gives the timing something to keep.
    const auto separate = [&in, &sampled] {
        double last = 0;
        for (double t : sampled) last = subr(static_cast<int>(in.p.size()), t, in.p.data(), in.w.data());
        return last;
    };
    // The order here fixes the indices below: t[0] lower tail, t[1] upper tail, t[2] the single
    // call, t[3] the separate calls.
    const std::vector<Timing> t = time_calls_side_by_side(
        {many_call(tarnwick_cdf_many, in, x, lower), many_call(tarnwick_sf_many, in, x, upper), subr_call(in, in.x),
         separate},
        kMinTotalSeconds);
    // With 167 of 1001 thresholds timed, the measured time is multiplied by 1001 / 167, about
    // 5.99.
    const double separate_seconds = t[3].seconds * static_cast<double>(x.size()) / static_cast<double>(sampled.size());
    std::fprintf(out, "%-20s %8d %9zu %11.3g %11.3g %11.3g %11.3g %9.2f %9.2f %9.1f\n", scenario, n,
                 x.size(), t[0].seconds, t[1].seconds, t[2].seconds, separate_seconds, t[0].seconds / t[2].seconds,
                 t[1].seconds / t[0].seconds, separate_seconds / t[0].seconds);
    bool agree = true;
    // Checking the same sampled indices keeps this to at most 200 further subr calls. The loop
    // goes on after a difference, so each one found is printed.
    for (std::size_t i = 0; i < x.size(); i += stride) {
        const double expected = subr(n, x[i], in.p.data(), in.w.data());
        if (!same(lower[i], expected)) agree = report_difference(out, scenario, n, "cdf_many", x[i], lower[i], expected);
    }
    return agree;
}

// The whole distribution of a Poisson binomial, x = 0...n.
bool distribution(std::FILE* out, int n) {
    std::vector<double> x;
    for (int t = 0; t <= n; ++t) x.push_back(t);
    return over_thresholds(out, "many-distribution", n, binomial(n), x);
}

// Weights k/10, off every lattice: n thresholds evenly across the support,
// between tenths, which share step rows.
bool tenths(std::FILE* out, int n) {
    const Inputs in = tenths_one_to_ten(n);
    double total = 0;
    for (double v : in.w) total += v;
    std::vector<double> x;
    // With a total of 5.5, n = 10 and i = 3, floor(16.5) / 10 + 0.05 is 1.65, midway between 1.6
    // and 1.7. The offset keeps thresholds away from the tenths, where rounding in a sum of
    // weights could decide the comparison.
    for (int i = 0; i < n; ++i) x.push_back(std::floor(10 * total * i / n) / 10 + 0.05);
    return over_thresholds(out, "many-tenths", n, in, x);
}

// One threshold whose window is past the stack's widest row, beside the
// plain row over the same integers.
bool wide_integers(std::FILE* out, int n) {
    const Inputs in = integers_to_ten_thousand(n);
    const std::vector<double> x = {in.x};
    std::vector<double> lower(1), upper(1);
    const auto plain = [&in] { return plain_row(static_cast<int>(in.p.size()), in.x, in.p.data(), in.w.data()); };
    const std::vector<Timing> t = time_calls_side_by_side(
        {many_call(tarnwick_cdf_many, in, x, lower), many_call(tarnwick_sf_many, in, x, upper), plain},
        kMinTotalSeconds);
    std::fprintf(out, "%-20s %8d %9d %11.3g %11.3g %11s %11.3g %9.2f %9.2f %9s\n", "many-wide-integers", n, 1,
                 t[0].seconds, t[1].seconds, "", t[2].seconds, t[0].seconds / t[2].seconds,
                 t[1].seconds / t[0].seconds, "");
    // The plain row's value was kept by the timing, so no further call is needed for the
    // comparison.
    if (!same(lower[0], t[2].result)) return report_difference(out, "many-wide-integers", n, "cdf_many", in.x, lower[0], t[2].result);
    return true;
}

// Levels across the distribution, unsorted, in both tails, beside one cdf
// call at the median.
bool quantiles(std::FILE* out, int n) {
    const Inputs in = binomial(n);
    const std::vector<double> levels = {0.5, 0.001, 0.999, 0.25, 0.75, 0.01, 0.99, 0.1, 0.9};
    std::vector<double> lower(levels.size()), upper(levels.size());
    const std::vector<Timing> t = time_calls_side_by_side(
        {many_call(tarnwick_quantile_many, in, levels, lower), many_call(tarnwick_upper_quantile_many, in, levels, upper),
         subr_call(in, in.x)},
        kMinTotalSeconds);
    std::fprintf(out, "%-20s %8d %9zu %11.3g %11.3g %11.3g %11s %9.2f %9.2f %9s\n", "many-quantiles", n,
                 levels.size(), t[0].seconds, t[1].seconds, t[2].seconds, "", t[0].seconds / t[2].seconds,
                 t[1].seconds / t[0].seconds, "");
    bool agree = true;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const double at = subr(n, lower[i], in.p.data(), in.w.data());
        // The neighbouring double just below the answer: if the cdf there still reached the level,
        // the answer would not be the smallest one.
        const double below = subr(n, std::nextafter(lower[i], -INFINITY), in.p.data(), in.w.data());
        // Written as a negated conjunction so that a NaN on either side counts as a failure.
        if (!(at >= levels[i] && below < levels[i])) {
            std::fprintf(out, "  many-quantiles n = %d: level %a gives %a, where cdf is %a and %a below\n", n,
                         levels[i], lower[i], at, below);
            agree = false;
        }
    }
    return agree;
}

// One table entry: `run` is called once for each n in `counts` and returns whether its checks
// held.
struct CompanionScenario {
    const char* name;
    std::vector<int> counts;
    bool (*run)(std::FILE* out, int n);
};

}  // namespace

// The filter is a substring match: "many-t" selects many-tenths alone. When no name matches,
// nothing is printed, not even the header, and the result is true.
bool run_companion_scenarios(std::FILE* out, const std::string& filter) {
    const CompanionScenario all[] = {
        {"many-distribution", {1000, 10000, 100000}, distribution},
        {"many-tenths", {100, 300, 1000}, tenths},
        {"many-wide-integers", {260, 1000}, wide_integers},
        {"many-quantiles", {1000, 10000, 100000}, quantiles},
    };
    bool header_printed = false, agree = true;
    for (const CompanionScenario& scenario : all) {
        if (std::string(scenario.name).find(filter) == std::string::npos) continue;
        if (!header_printed) {
            std::fprintf(out,
                         "\nTarnwickMany, side by side (median s per call): lower and upper = the companion's two "
                         "tails; single = one subr at the median\n(distribution, quantiles) or the plain row "
                         "(wide integers); separate = the m subr calls, timed on at most %zu and scaled;\n"
                         "lower/single, upper/lower, separate/lower the ratios\n",
                         kMostSeparateCalls);
            std::fprintf(out, "%-20s %8s %9s %11s %11s %11s %11s %9s %9s %9s\n", "scenario", "n", "m", "lower",
                         "upper", "single", "separate", "low/sgl", "up/low", "sep/low");
            header_printed = true;
        }
        // The run stands to the left of && so that it still happens after an earlier disagreement;
        // the other way round, the remaining counts would be skipped.
        for (int n : scenario.counts) agree = scenario.run(out, n) && agree;
    }
    return agree;
}

}  // namespace tarnwick::bench
