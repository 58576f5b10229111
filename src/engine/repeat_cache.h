// Two subtrees with the same count and the same threshold bits share p and w
// below them, hence their value: a subtree already evaluated need not be
// evaluated again. An entry answers only for the exact (count, threshold
// bits) it was stored under, so a slot lost to another subtree costs a
// recomputation, never a wrong value.
//
// Two-way sets in storage the caller provides (the walk sizes it to its
// depth, on its stack). When both ways of a set are taken, the new subtree
// replaces the one of lower count, and only if its own count is not lower:
// a subtree of count k costs up to twice one of count k - 1 to recompute,
// so under pressure the cache keeps the ones that save the most.
#pragma once

#include "bit_operations.h"

#include <cstdint>

namespace tarnwick::engine {

class RepeatCache {
public:
    struct Entry {
        std::uint64_t threshold;
        int count;  // 0: empty, counts are at least 1
        double value;
    };

    // `sets` a power of two; the storage holds 2 * sets entries.
    RepeatCache(Entry* storage, unsigned sets) noexcept : ways_(storage), mask_(sets - 1) {
        for (unsigned i = 0; i < 2 * sets; ++i) ways_[i].count = 0;
    }

    bool find(int count, double threshold, double& value) const noexcept {
        const std::uint64_t bits = bits_of(threshold);
        const Entry* const set = ways_ + 2 * slot(count, bits);
        for (int way = 0; way < 2; ++way) {
            if (set[way].count == count && set[way].threshold == bits) {
                value = set[way].value;
                return true;
            }
        }
        return false;
    }

    void store(int count, double threshold, double value) noexcept {
        const std::uint64_t bits = bits_of(threshold);
        Entry* const set = ways_ + 2 * slot(count, bits);
        Entry& lower = set[0].count <= set[1].count ? set[0] : set[1];
        if (count >= lower.count) lower = {bits, count, value};
    }

private:
    unsigned slot(int count, std::uint64_t bits) const noexcept {
        const std::uint64_t mixed = (bits ^ (static_cast<std::uint64_t>(count) << 52)) * 0x9e37'79b9'7f4a'7c15u;
        return static_cast<unsigned>(mixed >> 40) & mask_;
    }

    Entry* ways_;
    unsigned mask_;
};

}  // namespace tarnwick::engine
