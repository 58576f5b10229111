// Two subtrees with the same count and the same threshold bits share p and w
// below them, hence their value: a subtree already evaluated need not be
// evaluated again. A small direct-mapped table on the stack, so a collision
// costs only a recomputation, never a wrong value: an entry answers only for
// the exact (count, threshold bits) it was stored under.
#pragma once

#include "bit_operations.h"

#include <cstdint>

namespace tarnwick::engine {

class RepeatCache {
public:
    static constexpr int kEntries = 256;  // 6 KiB

    bool find(int count, double threshold, double& value) const noexcept {
        const Entry& entry = entries_[slot(count, bits_of(threshold))];
        if (entry.count != count || entry.threshold != bits_of(threshold)) return false;
        value = entry.value;
        return true;
    }

    void store(int count, double threshold, double value) noexcept {
        const std::uint64_t bits = bits_of(threshold);
        entries_[slot(count, bits)] = {bits, count, value};
    }

private:
    struct Entry {
        std::uint64_t threshold = 0;
        int count = 0;  // 0: empty, counts are at least 1
        double value = 0;
    };

    static unsigned slot(int count, std::uint64_t bits) noexcept {
        const std::uint64_t mixed = (bits ^ (static_cast<std::uint64_t>(count) << 52)) * 0x9e37'79b9'7f4a'7c15u;
        return static_cast<unsigned>(mixed >> 56);  // 8 bits: kEntries slots
    }

    Entry entries_[kEntries];
};

}  // namespace tarnwick::engine
