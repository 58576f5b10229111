#include "measurement.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tarnwick::bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kBatchSeconds = 1e-3;

// Read before every evaluation and written after it, so that the compiler can
// neither hoist an evaluation out of the loop nor drop one as unused.
volatile double threshold_source;
volatile double result_sink;

double seconds_for_batch(Evaluation evaluate, const Inputs& in, int n, long batch) {
    const auto start = Clock::now();
    for (long i = 0; i < batch; ++i) result_sink = evaluate(n, threshold_source, in.p.data(), in.w.data());
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    return elapsed.count();
}

double median(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1) return *middle;
    return (*middle + *std::max_element(values.begin(), middle)) / 2;
}

// One evaluation's batches and the per-evaluation times they gave.
struct Series {
    Evaluation evaluate;
    long batch = 1;
    double total = 0;
    std::vector<double> per_evaluation;

    bool complete(double min_total_seconds) const {
        return per_evaluation.size() >= kMinimumRuns && total >= min_total_seconds;
    }
};

// A first evaluation sizes the batch; when it is already long enough it is
// kept as the first sample rather than paid for twice.
Series start_series(Evaluation evaluate, const Inputs& in, int n) {
    Series series{evaluate, 1, seconds_for_batch(evaluate, in, n, 1), {}};
    if (series.total >= kBatchSeconds) {
        series.per_evaluation.push_back(series.total);
    } else {
        while (static_cast<double>(series.batch) * series.total < kBatchSeconds) series.batch *= 2;
    }
    return series;
}

void add_batch(Series& series, const Inputs& in, int n) {
    const double seconds = seconds_for_batch(series.evaluate, in, n, series.batch);
    series.per_evaluation.push_back(seconds / static_cast<double>(series.batch));
    series.total += seconds;
}

}  // namespace

std::vector<Timing> time_side_by_side(const std::vector<Evaluation>& evaluations, const Inputs& in, int n,
                                      double min_total_seconds) {
    threshold_source = in.x;
    std::vector<Series> all;
    std::vector<double> results;
    for (Evaluation evaluate : evaluations) {
        all.push_back(start_series(evaluate, in, n));
        results.push_back(double{result_sink});
    }
    auto complete = [&](const Series& s) { return s.complete(min_total_seconds); };
    while (!std::all_of(all.begin(), all.end(), complete)) {
        for (Series& series : all) add_batch(series, in, n);
    }
    std::vector<Timing> timings;
    for (std::size_t i = 0; i < all.size(); ++i) timings.push_back({median(all[i].per_evaluation), results[i]});
    return timings;
}

Timing time_evaluation(Evaluation evaluate, const Inputs& in, int n, double min_total_seconds) {
    return time_side_by_side({evaluate}, in, n, min_total_seconds).front();
}

double doubling_per_variable(const std::vector<Sample>& history, int n) {
    const Sample& last = history.back();
    return last.seconds * std::exp2(n - last.n);
}

double power_law(const std::vector<Sample>& history, int n) {
    if (history.size() < 2) return doubling_per_variable(history, n);
    const Sample& a = history[history.size() - 2];
    const Sample& b = history.back();
    const double fitted = std::log(b.seconds / a.seconds) / std::log(static_cast<double>(b.n) / a.n);
    const double exponent = std::max(1.0, fitted);
    return b.seconds * std::pow(static_cast<double>(n) / b.n, exponent);
}

}  // namespace tarnwick::bench
