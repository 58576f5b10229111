#include "strict_arithmetic.h"
#include "tail.h"

#include "walk_block.h"

namespace tarnwick::engine {

double scalar_walk_block(const StepTable& table, double t, const double* p, const double* w) noexcept {
    return walk_block<kWalkBlockLevels>(table, t, p, w);
}

}  // namespace tarnwick::engine
