// The engine's instruction-set kernels: one table per instruction set, and
// the table of the widest set this CPU runs, chosen once. Each kernel has one
// body, stamped out once per instruction set it is written for (the
// *_lanes.inc files); a table borrows a narrower set's kernel where its own
// set adds none. Every entry returns the recursion's bits, NaN payloads
// included, and raises the invalid flag only where the recursion does: as
// written, the row kernels compute nothing but the recursion's own
// operations on its own operands, the dense blocks also a leaf's product
// for each class, once per block, only where it raises neither the invalid
// nor the overflow flag (dense_block_lanes.inc), the walk's blocks also
// their lookups' bucket arithmetic, which is never NaN (step_table.h).
// (The build's default floating-point model lets a compiler compute an
// operation ahead of the branch that guards it; for a signalling NaN's flag,
// clang does.)
#pragma once

#include "cpu_features.h"
#include "row_in_place.h"
#include "step_table.h"
#include "tail.h"

#include <atomic>
#include <cstddef>

namespace tarnwick::TARNWICK_ENGINE {

struct KernelTable {
    InstructionSet instruction_set;

    // One block of the dense enumeration (dense_block.h): the count-`levels`
    // subtree at threshold t, 1 <= levels <= kBlockLevels.
    double (*dense_block)(int levels, double t, const double* p, const double* w) noexcept;

    // One count up of a lattice row in place (row_in_place.h).
    void (*combine_downward)(RowValues values, double q, double* top, std::ptrdiff_t count,
                             std::ptrdiff_t distance) noexcept;
    void (*combine_upward)(RowValues values, double q, double* bottom, std::ptrdiff_t count,
                           std::ptrdiff_t distance) noexcept;

    // The walk's lowest block (walk_block.h): the node kWalkBlockLevels
    // counts above a table of count K at threshold t, p and w from index K up.
    double (*walk_block)(const StepTable& table, double t, const double* p, const double* w) noexcept;
};

// Whether this CPU runs the kernels of `set`.
bool cpu_runs(InstructionSet set) noexcept;

// The table of a set the CPU runs, for tests and benchmarks.
const KernelTable& kernels_for(InstructionSet set) noexcept;

namespace kernel_choice {

// The chosen table, constant-initialised to null ("not yet chosen"), so no
// constructor runs at load time. Relaxed is enough: every thread that
// chooses finds the same table, so a race only repeats the choice.
extern std::atomic<const KernelTable*> chosen;
const KernelTable& choose() noexcept;

}  // namespace kernel_choice

// The table of the widest set this CPU runs; read inline by the hot paths.
inline const KernelTable& kernels() noexcept {
    const KernelTable* const table = kernel_choice::chosen.load(std::memory_order_relaxed);
    return table != nullptr ? *table : kernel_choice::choose();
}

// The entries, each defined beside its kernel: the scalar ones everywhere,
// the others where the build targets x86.
double scalar_dense_block(int levels, double t, const double* p, const double* w) noexcept;
void scalar_combine_downward(RowValues values, double q, double* top, std::ptrdiff_t count,
                             std::ptrdiff_t distance) noexcept;
void scalar_combine_upward(RowValues values, double q, double* bottom, std::ptrdiff_t count,
                           std::ptrdiff_t distance) noexcept;
double scalar_walk_block(const StepTable& table, double t, const double* p, const double* w) noexcept;

void sse2_combine_downward(RowValues values, double q, double* top, std::ptrdiff_t count,
                           std::ptrdiff_t distance) noexcept;
void sse2_combine_upward(RowValues values, double q, double* bottom, std::ptrdiff_t count,
                         std::ptrdiff_t distance) noexcept;

double avx2_dense_block(int levels, double t, const double* p, const double* w) noexcept;
void avx2_combine_downward(RowValues values, double q, double* top, std::ptrdiff_t count,
                           std::ptrdiff_t distance) noexcept;
void avx2_combine_upward(RowValues values, double q, double* bottom, std::ptrdiff_t count,
                         std::ptrdiff_t distance) noexcept;
double avx2_walk_block(const StepTable& table, double t, const double* p, const double* w) noexcept;

double avx512f_dense_block(int levels, double t, const double* p, const double* w) noexcept;
void avx512f_combine_downward(RowValues values, double q, double* top, std::ptrdiff_t count,
                              std::ptrdiff_t distance) noexcept;
void avx512f_combine_upward(RowValues values, double q, double* bottom, std::ptrdiff_t count,
                            std::ptrdiff_t distance) noexcept;

}  // namespace tarnwick::TARNWICK_ENGINE
