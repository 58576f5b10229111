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

// An evaluation of the first table: the library's signature on one input.
struct EvaluationCall {
    Evaluation evaluate;
    const Inputs* in;
    int n;

    double operator()() const { return evaluate(n, threshold_source, in->p.data(), in->w.data()); }
};

template <class CallOnce>
double seconds_for_batch(const CallOnce& call, long batch) {
    const auto start = Clock::now();
    for (long i = 0; i < batch; ++i) result_sink = call();
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    return elapsed.count();
}

double median(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1) return *middle;
    return (*middle + *std::max_element(values.begin(), middle)) / 2;
}

// One call's batches and the per-call times they gave.
template <class CallOnce>
struct Series {
    CallOnce call;
    long batch = 1;
    double total = 0;
    std::vector<double> per_call;

    bool complete(double min_total_seconds) const {
        return per_call.size() >= kMinimumRuns && total >= min_total_seconds;
    }
};

// A first call sizes the batch; when it is already long enough it is kept
// as the first sample rather than paid for twice.
template <class CallOnce>
Series<CallOnce> start_series(const CallOnce& call) {
    Series<CallOnce> series{call, 1, seconds_for_batch(call, 1), {}};
    if (series.total >= kBatchSeconds) {
        series.per_call.push_back(series.total);
    } else {
        while (static_cast<double>(series.batch) * series.total < kBatchSeconds) series.batch *= 2;
    }
    return series;
}

template <class CallOnce>
void add_batch(Series<CallOnce>& series) {
    const double seconds = seconds_for_batch(series.call, series.batch);
    series.per_call.push_back(seconds / static_cast<double>(series.batch));
    series.total += seconds;
}

// Each call's median time and what its first run returned, batches taken
// in turn.
template <class CallOnce>
std::vector<Timing> time_in_turn(const std::vector<CallOnce>& calls, double min_total_seconds) {
    std::vector<Series<CallOnce>> all;
    std::vector<double> results;
    for (const CallOnce& call : calls) {
        all.push_back(start_series(call));
        results.push_back(double{result_sink});
    }
    auto complete = [&](const Series<CallOnce>& s) { return s.complete(min_total_seconds); };
    while (!std::all_of(all.begin(), all.end(), complete)) {
        for (Series<CallOnce>& series : all) add_batch(series);
    }
    std::vector<Timing> timings;
    for (std::size_t i = 0; i < all.size(); ++i) timings.push_back({median(all[i].per_call), results[i]});
    return timings;
}

}  // namespace

std::vector<Timing> time_side_by_side(const std::vector<Evaluation>& evaluations, const Inputs& in, int n,
                                      double min_total_seconds) {
    threshold_source = in.x;
    std::vector<EvaluationCall> calls;
    for (Evaluation evaluate : evaluations) calls.push_back({evaluate, &in, n});
    return time_in_turn(calls, min_total_seconds);
}

std::vector<Timing> time_calls_side_by_side(const std::vector<std::function<double()>>& calls,
                                            double min_total_seconds) {
    return time_in_turn(calls, min_total_seconds);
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
