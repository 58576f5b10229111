// Timing one evaluation, and forecasting from the times already taken whether
// a larger count still fits in a budget.
#pragma once

#include "scenarios.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace tarnwick::bench {

using Evaluation = double (*)(int n, double x, const double* p, const double* w);

struct Timing {
    double seconds;  // median time of one evaluation
    double result;   // what the evaluation returned
};

// The evaluation repeated until the repetitions have taken min_total_seconds,
// and at least three times; evaluations shorter than a millisecond are timed
// in batches so that the clock's own cost does not count.
Timing time_evaluation(Evaluation evaluate, const Inputs& in, int n, double min_total_seconds);

// The same for several evaluations at once, their batches taken in turn
// (one batch of each per round, until every one has its repetitions), so
// that each shares the machine's state with the others as closely as a
// shared machine allows. One timing per evaluation, in their order.
std::vector<Timing> time_side_by_side(const std::vector<Evaluation>& evaluations, const Inputs& in, int n,
                                      double min_total_seconds);

// The same for calls of any kind (the companion's, over many thresholds),
// each returning a value the timing keeps.
std::vector<Timing> time_calls_side_by_side(const std::vector<std::function<double()>>& calls,
                                            double min_total_seconds);

inline constexpr std::size_t kMinimumRuns = 3;

struct Sample {
    int n;
    double seconds;
};

// Predicted time of one evaluation at count n from the samples taken so far
// (ascending n, at least one; power_law needs two, and falls back to doubling
// with one).
using Forecast = double (*)(const std::vector<Sample>& history, int n);

// For an evaluation known to visit every leaf: twice the time per variable.
double doubling_per_variable(const std::vector<Sample>& history, int n);

// For an evaluation whose growth is not known in advance: the power law
// t ~ n^e through the last two samples, e at least 1 since every input is read.
// Against times that truly double per variable it forecasts low, never high:
// with r the ratio of the two samples, the power law raises r to
// ln(n/b)/ln(b/a) and doubling to (n-b)/(b-a), and concavity of ln makes the
// first the smaller. So a slow evaluation may overrun the budget a little,
// but a fast one is never skipped for growth it does not have.
double power_law(const std::vector<Sample>& history, int n);

}  // namespace tarnwick::bench
