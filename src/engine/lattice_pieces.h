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

class PiecesAbove {
public:
    // Pieces kept: `capacity` of the kCapacity stored; a step may leave up to
    // twice as many, of which the row writes the lowest out into its segment.
    static constexpr int kCapacity = kLatticeMaxPieces;
    explicit PiecesAbove(int capacity) noexcept : capacity_(capacity) { assert(capacity >= 1 && capacity <= kCapacity); }
    PiecesAbove(const PiecesAbove&) = delete;  // it points into its own buffers
    PiecesAbove& operator=(const PiecesAbove&) = delete;
    int capacity() const noexcept { return capacity_; }

    void reset(std::int64_t from, double value) noexcept {
        count_ = 1;
        start_ = buffers_[0].start;
        value_ = buffers_[0].value;
        start_[0] = from;
        value_[0] = value;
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
    // pieces: within the buffer while count <= kCapacity.
    void step(double q, std::int64_t v, std::int64_t from) noexcept {
        assert(count_ <= kCapacity && from >= start_[0] && from - v >= start_[0]);
        if (count_ == 1) {  // one piece, whose every point reads it twice
            start_[0] = from;
            value_[0] = combine(q, value_[0], value_[0]);
            return;
        }
        Buffer& merged = start_ == buffers_[0].start ? buffers_[1] : buffers_[0];
        int absent = 0, present = 0;
        while (absent + 1 < count_ && start_[absent + 1] <= from) ++absent;
        while (present + 1 < count_ && start_[present + 1] <= from - v) ++present;
        merged.start[0] = from;
        merged.value[0] = combine(q, value_[absent], value_[present]);
        int pieces = 1;
        for (;;) {
            const std::int64_t own = absent + 1 < count_ ? start_[absent + 1] : kBeyondReach;
            const std::int64_t shifted = present + 1 < count_ ? start_[present + 1] + v : kBeyondReach;
            const std::int64_t b = std::min(own, shifted);
            if (b >= kBeyondReach) break;
            if (own == b) ++absent;
            if (shifted == b) ++present;
            const double value = combine(q, value_[absent], value_[present]);
            if (same_bits(value, merged.value[pieces - 1])) continue;
            assert(pieces < 2 * kCapacity);
            merged.start[pieces] = b;
            merged.value[pieces] = value;
            ++pieces;
        }
        count_ = pieces;
        start_ = merged.start;
        value_ = merged.value;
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
    // A step merges from the buffer in use into the other.
    struct Buffer {
        std::int64_t start[2 * kCapacity];
        double value[2 * kCapacity];
    };

    Buffer buffers_[2];
    std::int64_t* start_ = buffers_[0].start;
    double* value_ = buffers_[0].value;
    int count_ = 0;
    int capacity_;
};

}  // namespace tarnwick::TARNWICK_ENGINE::lattice
