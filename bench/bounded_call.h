// Calls that may not return: each runs in a child process, on a thread with
// a stack of a given size, and is abandoned when it overruns its budget, so
// that a hang or a crash is a row of the report and not the end of the run.
#pragma once

#include "measurement.h"
#include "report.h"
#include "scenarios.h"

#include <cstddef>
#include <optional>

namespace tarnwick::bench {

struct BoundedOutcome {
    Measured measured;  // seconds, or the failure: "> budget", the signal, "out of memory"
    std::optional<double> subtrees;
};

// One call, timed: whether it returns within the budget, and what it returns.
BoundedOutcome call_bounded(Evaluation evaluate, const Inputs& in, int n, double budget_seconds,
                            std::size_t stack_bytes);

// One evaluation of the memoised reference (tests/oracle/memoised_recursion.h)
// from scratch, with its count of distinct subtrees, under an address-space
// limit as well as the budget: its table grows with the subtrees.
BoundedOutcome memoised_bounded(const Inputs& in, double budget_seconds);

}  // namespace tarnwick::bench
