// Two subtrees with the same count and the same threshold bits share p and w
// below them, hence their value: a subtree already evaluated need not be
// evaluated again. An entry answers only for the exact (count, threshold
// bits) it was stored under, so a slot lost to another subtree costs a
// recomputation, never a wrong value.
//
// Sets of kWays entries in storage the caller provides (the walk sizes it to
// its depth, on its stack). A new subtree replaces the entry of lowest count
// in its set: a subtree of count k costs up to twice one of count k - 1 to
// recompute, so under pressure the cache keeps the ones that save the most,
// while the lowest way keeps turning over for the many small subtrees.
#pragma once

#include "bit_operations.h"
#include "tail.h"

#include <cstdint>

namespace tarnwick::TARNWICK_ENGINE {

class RepeatCache {
public:
    static constexpr int kWays = 2;

    struct Entry {
        std::uint64_t threshold;
        int count;  // 0: empty, counts are at least 1
        double value;
    };

    // `sets` a power of two; the storage holds kWays * sets entries.
    RepeatCache(Entry* storage, unsigned sets) noexcept : entries_(storage), mask_(sets - 1) {
        for (unsigned i = 0; i < kWays * sets; ++i) entries_[i].count = 0;
    }

    bool find(int count, double threshold, double& value) const noexcept {
        const std::uint64_t bits = bits_of(threshold);
        const Entry* const set = entries_ + kWays * slot(count, bits);
        for (int way = 0; way < kWays; ++way) {
            if (set[way].count == count && set[way].threshold == bits) {
                value = set[way].value;
                return true;
            }
        }
        return false;
    }

    void store(int count, double threshold, double value) noexcept {
        const std::uint64_t bits = bits_of(threshold);
        Entry* const set = entries_ + kWays * slot(count, bits);
        Entry* lowest = set;
        for (int way = 1; way < kWays; ++way) {
            if (set[way].count < lowest->count) lowest = set + way;
        }
        *lowest = {bits, count, value};
    }

private:
    unsigned slot(int count, std::uint64_t bits) const noexcept {
        const std::uint64_t mixed = (bits ^ (static_cast<std::uint64_t>(count) << 52)) * 0x9e37'79b9'7f4a'7c15u;
        return static_cast<unsigned>(mixed >> 40) & mask_;
    }

    Entry* entries_;
    unsigned mask_;
};

}  // namespace tarnwick::TARNWICK_ENGINE
