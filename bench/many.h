// The companion module's scenarios: many thresholds, the upper tail and the
// quantiles, each timed side by side with the single calls they replace.
#pragma once

#include <cstdio>
#include <string>

namespace tarnwick::bench {

// Runs the companion's scenarios whose name contains `filter`, printing a
// table of their own; false when a side's bits differ from subr's (or from
// one call per threshold).
bool run_companion_scenarios(std::FILE* out, const std::string& filter);

}  // namespace tarnwick::bench
