/*
 * Turns the block template, at four levels and so sixteen table lookups, into one ordinary
 * function.
 */
#include "strict_arithmetic.h"
#include "tail.h"

#include "walk_block.h"

namespace tarnwick::TARNWICK_ENGINE {

double scalar_walk_block(const StepTable& table, double t, const double* p, const double* w) noexcept {
    return walk_block<kWalkBlockLevels>(table, t, p, w);
}

}  // namespace tarnwick::TARNWICK_ENGINE
