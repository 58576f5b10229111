// V_k above a row's segment: a step function of a few constant pieces, the
// last reaching up to every point. Piece i holds from start(i) up to
// start(i + 1); the row keeps start(0) just above its segment.
#pragma once

#include "arithmetic.h"
#include "bit_operations.h"
#include "lattice.h"
#include "lattice_coordinates.h"
#include "tail.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarnwick::TARNWICK_ENGINE::lattice {

// Where a row keeps its pieces: two buffers of 2 * capacity starts and
// values each, a step merging from the one in use into the other.
struct PieceStorage {
    std::int64_t* starts;  // 4 * capacity of them
    double* values;        // 4 * capacity of them
    int capacity;
};

// Storage for `Capacity` pieces in a frame.
template <int Capacity>
struct PieceBuffers {
    std::int64_t starts[4 * static_cast<std::size_t>(Capacity)];
    double values[4 * static_cast<std::size_t>(Capacity)];
    PieceStorage storage() noexcept { return {starts, values, Capacity}; }
};

class PiecesAbove {
public:
    // Pieces kept: at most `wanted` (1 to kLatticeMaxPieces) and what the
    // storage holds; a step may leave up to twice as many, of which the row
    // writes the lowest out into its segment.
    PiecesAbove(int wanted, PieceStorage storage) noexcept : wanted_(wanted) {
        assert(wanted >= 1 && wanted <= kLatticeMaxPieces);
        use(storage);
    }
    PiecesAbove(const PiecesAbove&) = delete;  // it points into its storage
    PiecesAbove& operator=(const PiecesAbove&) = delete;
    int capacity() const noexcept { return capacity_; }
    // Whether the storage holds all the pieces wanted.
    bool holds_all_wanted() const noexcept { return capacity_ == wanted_; }

    void reset(std::int64_t from, double value) noexcept {
        count_ = 1;
        start_ = starts_[0];
        value_ = values_[0];
        start_[0] = from;
        value_[0] = value;
    }

    // The pieces copied into `storage`, which holds at least as many.
    void move_to(PieceStorage storage) noexcept {
        assert(2 * storage.capacity >= count_);
        std::memcpy(storage.starts, start_, static_cast<std::size_t>(count_) * sizeof(std::int64_t));
        std::memcpy(storage.values, value_, static_cast<std::size_t>(count_) * sizeof(double));
        use(storage);
        start_ = starts_[0];
        value_ = values_[0];
    }

    int count() const noexcept { return count_; }
    bool full() const noexcept { return count_ >= capacity_; }
    std::int64_t lowest_start() const noexcept { return start_[0]; }
    double lowest_value() const noexcept { return value_[0]; }
    // Where the lowest piece ends (every point, for the only piece).
    std::int64_t lowest_end() const noexcept { return count_ > 1 ? start_[1] : kBeyondReach; }

    double at(std::int64_t u) const noexcept {
        assert(u >= start_[0]);
        if (u < lowest_end()) return value_[0];
        int lo = 1, hi = count_ - 1;
        while (lo < hi) {
            const int middle = (lo + hi + 1) / 2;
            if (start_[middle] <= u) {
                lo = middle;
            } else {
                hi = middle - 1;
            }
        }
        return value_[lo];
    }

    // The next count's pieces from `from` up: g(u) = combine(q, f(u), f(u - v))
    // is constant between consecutive points of {from} and the starts s and
    // s + v above it, so one combine per such point gives it exactly (u and
    // u - v are both above the segment there). The points ascend, and with
    // them the pieces holding u (absent) and u - v (present). Each start
    // yields at most two points and `from` one, so at most 2 * count - 1
    // pieces: within a buffer while count is within the storage.
    void step(double q, std::int64_t v, std::int64_t from) noexcept {
        assert(count_ <= storage_capacity_ && from >= start_[0] && from - v >= start_[0]);
        if (count_ == 1) {  // one piece, whose every point reads it twice
            start_[0] = from;
            value_[0] = combine(q, value_[0], value_[0]);
            return;
        }
        const int other = start_ == starts_[0] ? 1 : 0;
        std::int64_t* const merged_start = starts_[other];
        double* const merged_value = values_[other];
        int absent = 0, present = 0;
        while (absent + 1 < count_ && start_[absent + 1] <= from) ++absent;
        while (present + 1 < count_ && start_[present + 1] <= from - v) ++present;
        merged_start[0] = from;
        merged_value[0] = combine(q, value_[absent], value_[present]);
        int pieces = 1;
        for (;;) {
            const std::int64_t own = absent + 1 < count_ ? start_[absent + 1] : kBeyondReach;
            const std::int64_t shifted = present + 1 < count_ ? start_[present + 1] + v : kBeyondReach;
            const std::int64_t b = std::min(own, shifted);
            if (b >= kBeyondReach) break;
            if (own == b) ++absent;
            if (shifted == b) ++present;
            const double value = combine(q, value_[absent], value_[present]);
            if (same_bits(value, merged_value[pieces - 1])) continue;
            assert(pieces < 2 * storage_capacity_);
            merged_start[pieces] = b;
            merged_value[pieces] = value;
            ++pieces;
        }
        count_ = pieces;
        start_ = merged_start;
        value_ = merged_value;
        assert(ascending());
    }

    // Every piece's value combined, as the absent child, with one present
    // value; pieces left equal to the one below join it.
    void combine_with(double q, double present) noexcept {
        int kept = 0;
        for (int i = 0; i < count_; ++i) {
            const double value = combine(q, value_[i], present);
            if (kept > 0 && same_bits(value_[kept - 1], value)) continue;
            start_[kept] = start_[i];
            value_[kept] = value;
            ++kept;
        }
        count_ = kept;
    }

    // Every piece moved up by v: the step function u -> f(u - v).
    void relabel(std::int64_t v) noexcept {
        for (int i = 0; i < count_; ++i) start_[i] += v;
    }

    // Pieces that start above the last needed point are never read.
    void drop_above(std::int64_t last_needed) noexcept {
        while (count_ > 1 && start_[count_ - 1] > last_needed) --count_;
    }

    // The lowest piece reaches down to `from`: the points in between are not
    // needed, or hold its value.
    void extend_down_to(std::int64_t from) noexcept {
        assert(count_ == 1 || from < start_[1]);
        start_[0] = from;
    }

    void push_lowest(std::int64_t from, double value) noexcept {
        assert(!full() && from < start_[0]);
        std::memmove(start_ + 1, start_, static_cast<std::size_t>(count_) * sizeof(std::int64_t));
        std::memmove(value_ + 1, value_, static_cast<std::size_t>(count_) * sizeof(double));
        start_[0] = from;
        value_[0] = value;
        ++count_;
    }

    void pop_lowest() noexcept {
        assert(count_ > 1);
        --count_;
        std::memmove(start_, start_ + 1, static_cast<std::size_t>(count_) * sizeof(std::int64_t));
        std::memmove(value_, value_ + 1, static_cast<std::size_t>(count_) * sizeof(double));
    }

    // The starts strictly ascend: each piece is a non-empty range.
    bool ascending() const noexcept {
        for (int i = 1; i < count_; ++i) {
            if (start_[i - 1] >= start_[i]) return false;
        }
        return true;
    }

private:
    void use(PieceStorage storage) noexcept {
        const std::ptrdiff_t half = 2 * static_cast<std::ptrdiff_t>(storage.capacity);
        starts_[0] = storage.starts;
        starts_[1] = storage.starts + half;
        values_[0] = storage.values;
        values_[1] = storage.values + half;
        storage_capacity_ = storage.capacity;
        capacity_ = std::min(wanted_, storage.capacity);
    }

    std::int64_t* starts_[2];
    double* values_[2];
    std::int64_t* start_ = nullptr;
    double* value_ = nullptr;
    int count_ = 0;
    int wanted_;
    int storage_capacity_ = 0;
    int capacity_ = 0;  // min(wanted_, storage_capacity_), read at every count
};

}  // namespace tarnwick::TARNWICK_ENGINE::lattice
