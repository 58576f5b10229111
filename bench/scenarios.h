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

// Two of the families, for the companion's scenarios (many.h): the Poisson
// binomial (w = 1, x = floor(sum p)) and integer weights 1...10^4 (x =
// floor(mean)).
Inputs binomial(int n);
Inputs integers_to_ten_thousand(int n);

}  // namespace tarnwick::bench
