// The lattice sweep of a call whose needed points all fit in one short row
// held in place from the first count to the last: no pieces, no guards to
// keep, no row to move.
#pragma once

#include "lattice_coordinates.h"
#include "noinline.h"
#include "tail.h"

#include <cstdint>

namespace tarnwick::TARNWICK_ENGINE::lattice {

// The row's slots, in the sweep's frame: 16 KiB (bench/README.md measures
// the length).
inline constexpr std::int64_t kNarrowWindowPoints = 2048;

// Sets result and adds the segment points computed to `points`, returning
// true, where `problem` (one root) takes the narrow window: every p in
// [0, 1], every weight finite, the row points of the variables with p
// strictly between 0 and 1 of one sign and their needed points within
// kNarrowWindowPoints. Returns false, having set nothing, otherwise.
TARNWICK_NOINLINE bool sweep_narrow_window(const Problem& problem, double& result, std::int64_t& points) noexcept;

}  // namespace tarnwick::TARNWICK_ENGINE::lattice
