// The inputs the harness times: families of (p, w, x) that stress the
// evaluation in different ways, each drawn from a seeded generator so that a
// scenario and count always give the same arrays on every platform.
#pragma once

#include <vector>

namespace tarnwick::bench {

struct Inputs {
    std::vector<double> p, w;
    double x = 0;
};

struct Scenario {
    const char* name;
    std::vector<int> counts;  // ascending
    Inputs (*make)(int n);
    // Timed call by call in a child process under a per-call budget, beside
    // the memoised reference: families that may hang or crash a library.
    bool bounded = false;
};

const std::vector<Scenario>& scenarios();

// Three of the families, for the companion's scenarios (many.h): the
// Poisson binomial (w = 1, x = floor(sum p)), integer weights 1...10^4 (x =
// floor(mean)) and weights k/10 for k in 1..10 (x between tenths).
Inputs binomial(int n);
Inputs integers_to_ten_thousand(int n);
Inputs tenths_one_to_ten(int n);

}  // namespace tarnwick::bench
