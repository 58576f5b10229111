/*
 * Maps each instruction set to its row of kernels and publishes the widest row the CPU runs: a
 * kernels() call that finds the pointer null goes through choose(), later ones read the stored
 * address.
 */
#include "kernels.h"
#include "tail.h"

#include <cassert>

namespace tarnwick::TARNWICK_ENGINE {

namespace {

// Indexed by InstructionSet; off x86 only the first exists.
constexpr KernelTable kTables[] = {
    {InstructionSet::scalar, scalar_dense_block, scalar_combine_downward, scalar_combine_upward, scalar_walk_block},
#if defined(TARNWICK_X86)
    {InstructionSet::sse2, scalar_dense_block, sse2_combine_downward, sse2_combine_upward, scalar_walk_block},
    {InstructionSet::avx2, avx2_dense_block, avx2_combine_downward, avx2_combine_upward, avx2_walk_block},
    {InstructionSet::avx512f, avx512f_dense_block, avx512f_combine_downward, avx512f_combine_upward, avx2_walk_block},
#endif
};

// table_of indexes by the enum's value, so a row out of place, say avx2 at index 1, must stop the
// build.
constexpr bool indexed_by_instruction_set() noexcept {
    for (unsigned i = 0; i < sizeof kTables / sizeof kTables[0]; ++i) {
        if (kTables[i].instruction_set != static_cast<InstructionSet>(i)) return false;
    }
    return true;
}
static_assert(indexed_by_instruction_set(), "table i is the kernels of instruction set i");

const KernelTable& table_of(InstructionSet set) noexcept { return kTables[static_cast<int>(set)]; }

}  // namespace

namespace kernel_choice {

std::atomic<const KernelTable*> chosen{nullptr};

const KernelTable& choose() noexcept {
    const KernelTable& table = table_of(widest_instruction_set());
    // The rows are constant-initialised, so a thread that sees this pointer sees a complete table
    // without acquire ordering.
    chosen.store(&table, std::memory_order_relaxed);
    return table;
}

}  // namespace kernel_choice

// Relies on the enumerators running from narrowest to widest: with avx2 chosen, sse2 passes and
// avx512f does not.
bool cpu_runs(InstructionSet set) noexcept { return set <= kernels().instruction_set; }

// The assert vanishes under NDEBUG, so callers must check cpu_runs first.
const KernelTable& kernels_for(InstructionSet set) noexcept {
    assert(cpu_runs(set));
    return table_of(set);
}

}  // namespace tarnwick::TARNWICK_ENGINE
