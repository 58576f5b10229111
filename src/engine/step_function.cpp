#include "strict_arithmetic.h"
#include "tail.h"

#include "step_function.h"

#include "arithmetic.h"
#include "bit_operations.h"
#include "rounded_subtraction.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace tarnwick::TARNWICK_ENGINE {

// Appends in increasing key order, folding a piece into its predecessor (or
// into the value below the first key) when the two share their bits.
void StepFunction::append_piece(double key, double value) noexcept {
    const double previous = values_[size_ - 1];  // below() when there is none
    if (same_bits(previous, value)) return;
    keys_[size_] = key;
    values_[size_] = value;
    ++size_;
}

void StepFunction::start(double p0, double w0) noexcept {
    below() = kLeafBelow;
    size_ = 0;
    const double top = top_class_start(w0);
    if (top > 0 || std::isnan(w0)) append_piece(0.0, leaf_middle(p0));
    if (!std::isnan(w0)) append_piece(top, kLeafTop);
    count_ = 1;
}

void StepFunction::copy(const StepFunction& other) noexcept {
    assert(other.size_ <= capacity_);
    size_ = other.size_;
    count_ = other.count_;
    std::memcpy(keys_, other.keys_, static_cast<unsigned>(size_) * sizeof(double));
    std::memcpy(values_ - 1, other.values_ - 1, static_cast<unsigned>(size_ + 1) * sizeof(double));
}

// The pulled-back breakpoints, computed ahead of the merge a block at a
// time so that the merge itself is a plain merge of two sorted arrays.
namespace {

constexpr int kPulledBlock = 256;

class PulledBack {
public:
    PulledBack(const double* keys, double v) noexcept : keys_(keys), v_(v) {}

    // least_minuend(keys[j], v), for j decreasing by at most one a call.
    double at(int j) noexcept {
        if (j < first_) fill_below(j + 1);
        return block_[j - first_];
    }

private:
    void fill_below(int end) noexcept {
        first_ = end > kPulledBlock ? end - kPulledBlock : 0;
        for (int j = first_; j < end; ++j) block_[j - first_] = least_minuend(keys_[j], v_);
    }

    const double* keys_;
    double v_;
    int first_ = std::numeric_limits<int>::max();
    double block_[kPulledBlock];
};

}  // namespace

// One count up, merging in place from the back. The merged sequence has at
// most 2m keys for a function of m; writing it from slot 2m - 1 downward
// never overwrites an entry still to be read: with i + 1 and j + 1 entries of
// the two sequences unconsumed, the next free slot is at least i + j + 1,
// which is above both cursors (or the cursor itself, read before the write,
// when the other sequence is spent). The piece written last is also kept in
// registers, so that no iteration waits for the previous one's store;
// before the first, its value is a signalling NaN, which no combination
// returns (their NaNs are quiet), and its key +inf, so that a comparison a
// compiler makes before testing `out` is not one with NaN.
bool StepFunction::extend(double q, double v) noexcept {
    assert(std::isfinite(v));
    const int m = size_;
    if (2 * m > capacity_) return false;
    const double old_below = below();
    PulledBack pulled(keys_, v);
    int out = 2 * m;  // the merged pieces are in [out, 2m)
    double lowest_key = std::numeric_limits<double>::infinity();
    double lowest_value = std::numeric_limits<double>::signaling_NaN();
    // A piece [key, next merged key) on which V_{k-1}(t) is `absent` and
    // V_{k-1}(fl(t - v)) is `present`. The piece is empty when key equals
    // the key above it (two breakpoints pulled back to one point); then
    // nothing changes. Otherwise it extends the piece above when their
    // values share their bits, or starts a piece of its own.
    const auto put = [&](double key, double absent, double present) noexcept {
        const bool empty = out < 2 * m && key >= lowest_key;
        const double value = combine(q, absent, present);
        const bool new_piece = !empty && !same_bits(value, lowest_value);
        out -= new_piece;
        lowest_key = key;
        lowest_value = new_piece ? value : lowest_value;
        keys_[out] = key;
        values_[out] = lowest_value;
    };
    // Branches, not selects, choose the next breakpoint: where the weights
    // have a pattern (a few distinct or evenly spaced ones) they predict well.
    int i = m - 1;  // own breakpoints, keys_[i]
    int j = m - 1;  // pulled-back breakpoints, pulled.at(j)
    while (i >= 0 && j >= 0) {
        const double own = keys_[i], back = pulled.at(j);
        if (own > back) {
            put(own, values_[i], values_[j]);
            --i;
        } else if (back > own) {
            put(back, values_[i], values_[j]);
            --j;
        } else {
            put(own, values_[i], values_[j]);
            --i;
            --j;
        }
    }
    for (; i >= 0; --i) put(keys_[i], values_[i], old_below);
    for (; j >= 0; --j) put(pulled.at(j), old_below, values_[j]);
    below() = combine(q, old_below, old_below);
    if (out < 2 * m && same_bits(values_[out], below())) ++out;
    size_ = 2 * m - out;
    std::memmove(keys_, keys_ + out, static_cast<unsigned>(size_) * sizeof(double));
    std::memmove(values_, values_ + out, static_cast<unsigned>(size_) * sizeof(double));
    ++count_;
    return true;
}

void StepFunction::extend_past_infinity(double q, double present) noexcept {
    below() = combine(q, below(), present);
    for (int i = 0; i < size_; ++i) values_[i] = combine(q, values_[i], present);
    drop_repeated_values();
    ++count_;
}

// V_{k-1}(fl(t - v)) has the breakpoints least_minuend(b, v), in order; a
// piece whose two ends pull back to one point is empty and goes, so the
// value from that point up is the one above it.
void StepFunction::shift_present(double v) noexcept {
    assert(std::isfinite(v));
    int kept = 0;
    for (int i = 0; i < size_; ++i) {
        const double key = least_minuend(keys_[i], v);
        if (kept > 0 && key <= keys_[kept - 1]) --kept;
        keys_[kept] = key;
        values_[kept] = values_[i];
        ++kept;
    }
    size_ = kept;
    drop_repeated_values();
    ++count_;
}

// Pieces whose value has the bits of the piece below (or of the value below
// the first key) join it.
void StepFunction::drop_repeated_values() noexcept {
    int kept = 0;
    for (int i = 0; i < size_; ++i) {
        if (same_bits(values_[i], values_[kept - 1])) continue;  // values_[-1] is below()
        keys_[kept] = keys_[i];
        values_[kept] = values_[i];
        ++kept;
    }
    size_ = kept;
}

// Keys at or below lowest fold into the value below (it is the value at
// lowest), keys above highest go; a first key left with the value below it
// goes too.
void StepFunction::keep_within(double lowest, double highest) noexcept {
    int first = 0;
    while (first < size_ && keys_[first] <= lowest) ++first;
    if (first > 0) below() = values_[first - 1];
    if (first < size_ && same_bits(values_[first], below())) ++first;
    int end = size_;
    while (end > first && keys_[end - 1] > highest) --end;
    size_ = end - first;
    if (first > 0) {
        std::memmove(keys_, keys_ + first, static_cast<unsigned>(size_) * sizeof(double));
        std::memmove(values_, values_ + first, static_cast<unsigned>(size_) * sizeof(double));
    }
}

// The number of keys <= t, found by bisection, picks the piece.
double StepFunction::value_at(double t) const noexcept {
    assert(!std::isnan(t));
    int lo = 0, hi = size_;  // keys_[0..lo) <= t < keys_[hi..size_)
    while (lo < hi) {
        const int middle = lo + (hi - lo) / 2;
        if (keys_[middle] <= t) {
            lo = middle + 1;
        } else {
            hi = middle;
        }
    }
    return values_[lo - 1];
}

}  // namespace tarnwick::TARNWICK_ENGINE
