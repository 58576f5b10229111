// Which cases the peer, R's PoissonBinomial, can evaluate: its variables take
// integer values, so S must be an integer multiple of one weight.
#pragma once

#include "families.h"

#include <optional>
#include <string>
#include <vector>

namespace tarnwick::accuracy {

struct PeerCase {
    // "binomial": every weight the same c > 0, S = c*K with K Poisson binomial,
    // P(S <= x) = P(K <= k). "generalized": positive integer weights, S itself
    // integer, P(S <= x) = P(S <= k).
    std::string kind;
    long k;                         // the integer threshold, exact
    std::vector<long> values;       // the integer value of each variable when present
};

std::optional<PeerCase> peer_case(const Case& c);

}  // namespace tarnwick::accuracy
