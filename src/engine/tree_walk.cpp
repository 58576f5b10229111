#include "strict_arithmetic.h"
#include "tail.h"

#include "tree_walk.h"

#include "arithmetic.h"
#include "kernels.h"
#include "repeat_cache.h"
#include "stack_allocation.h"
#include "uniform_subtrees.h"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tarnwick::TARNWICK_ENGINE {

namespace {

class Walk {
public:
    Walk(InstructionSet kernel, int n, const double* p, const double* w, const StepTable& table, UniformLevel* levels,
         RepeatCache& repeats) noexcept
        : lowest_block_(kernels_for(kernel).walk_block), p_(p), w_(w), table_(table), table_count_(table.count()),
          levels_(levels), repeats_(repeats) {
        fill_uniform_levels(n, p, w, table_count_ + 1, levels_);
    }

    // For k > table count. Up to kWalkBlockLevels levels above the table
    // the node is evaluated as one block of lookups, which also answer for
    // uniform subtrees: one and two counts above the table, where nodes are
    // most numerous, with no test and no call; three and four above, after
    // the uniform test. Repeats are looked for above the blocks, at most
    // once per 32 lookups, so a subtree met again costs at most two blocks.
    double node(int k, double t) noexcept {
        const int above = k - table_count_;
        if (above == 1) return block<1>(t);
        if (above == 2) return block<2>(t);
        double value;
        if (uniform_value(levels_[above - 1], t, value)) return value;
        if (above == 3) return block<3>(t);
        if (above == kWalkBlockLevels) return lowest_block(t);
        if (repeats_.find(k, t, value)) return value;
        const double absent = node(k - 1, t);
        const double present = node(k - 1, t - w_[k - 1]);
        value = combine(p_[k - 1], absent, present);
        repeats_.store(k, t, value);
        return value;
    }

private:
    // The blocks are out of line, so that their scratch is not in every
    // frame of the recursion above them (the lowest through the kernel table).
    double lowest_block(double t) const noexcept {
        return lowest_block_(table_, t, p_ + table_count_, w_ + table_count_);
    }

    template <int Levels>
    TARNWICK_NOINLINE double block(double t) const noexcept {
        return walk_block<Levels>(table_, t, p_ + table_count_, w_ + table_count_);
    }

    decltype(KernelTable::walk_block) lowest_block_;
    const double* p_;
    const double* w_;
    const StepTable& table_;
    int table_count_;
    UniformLevel* levels_;  // counts table_count_ + 1 ... n
    RepeatCache& repeats_;
};

// Sets of the cache for a walk of `depth` levels: 4 up to depth 12, then
// one entry for every 32 nodes of the full tree at the cached levels (those
// kWalkBlockLevels + 1 and more above the table: 2^(depth - 4) nodes for
// 2^(depth - 9) entries) up to the cap, so a short walk pays little to
// clear it; and it shares the call's 256 KiB with the table below it, half
// as many sets beside a table larger than the engine's smaller one.
unsigned repeat_sets(int depth, const StepTable& table) noexcept {
    const unsigned most = table.capacity() > kStepTableCapacity ? kMaxRepeatSets / 2 : kMaxRepeatSets;
    unsigned sets = 4;
    for (int level = 12; level < depth && sets < most; ++level) sets *= 2;
    return sets;
}

// A fixed sequence, so that the estimate, like the result, is the same for
// the same call.
class PathBits {
public:
    bool next() noexcept {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return (state_ >> 32) & 1u;
    }

private:
    std::uint64_t state_ = 0x9e37'79b9'7f4a'7c15u;
};

constexpr int kEstimatePaths = 16;

bool is_uniform(const UniformLevel& level, double t) noexcept {
    double value;
    return uniform_value(level, t, value);
}

}  // namespace

NodesMet estimated_nodes_met(int n, double x, const double* p, const double* w, int lower, int upper) noexcept {
    assert(lower >= 1 && lower < upper && upper < n && !std::isnan(x));
    auto* const levels = static_cast<UniformLevel*>(
        TARNWICK_STACK_ALLOCATE(static_cast<std::size_t>(n - lower + 1) * sizeof(UniformLevel)));
    fill_uniform_levels(n, p, w, lower, levels);
    PathBits bits;
    NodesMet total{0, 0};
    for (int path = 0; path < kEstimatePaths; ++path) {
        double t = x, met = is_uniform(levels[n - lower], x) ? 0.0 : 1.0;
        for (int k = n; k > lower && met > 0; --k) {
            const double present = t - w[k - 1];
            const bool absent_open = !is_uniform(levels[k - 1 - lower], t);
            const bool present_open = !is_uniform(levels[k - 1 - lower], present);
            met *= static_cast<double>(absent_open + present_open);
            if (present_open && (!absent_open || bits.next())) t = present;
            if (k - 1 == upper) total.upper += met;
        }
        total.lower += met;
    }
    return {total.lower / kEstimatePaths, total.upper / kEstimatePaths};
}

double walk_above_table_with(InstructionSet kernel, int n, double x, const double* p, const double* w,
                             const StepTable& table) noexcept {
    assert(n > table.count() && n - table.count() <= kWalkMostLevels && !std::isnan(x) && cpu_runs(kernel));
    const int depth = n - table.count();
    auto* const levels = static_cast<UniformLevel*>(
        TARNWICK_STACK_ALLOCATE(static_cast<std::size_t>(depth) * sizeof(UniformLevel)));
    const unsigned sets = repeat_sets(depth, table);
    auto* const entries = static_cast<RepeatCache::Entry*>(
        TARNWICK_STACK_ALLOCATE(RepeatCache::kWays * static_cast<std::size_t>(sets) * sizeof(RepeatCache::Entry)));
    RepeatCache repeats(entries, sets);
    Walk walk(kernel, n, p, w, table, levels, repeats);
    return walk.node(n, x);
}

double walk_above_table(int n, double x, const double* p, const double* w, const StepTable& table) noexcept {
    return walk_above_table_with(kernels().instruction_set, n, x, p, w, table);
}

}  // namespace tarnwick::TARNWICK_ENGINE
