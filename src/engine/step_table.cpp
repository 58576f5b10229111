#include "strict_arithmetic.h"

#include "step_table.h"

#include "arithmetic.h"
#include "bit_operations.h"
#include "rounded_subtraction.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

namespace tarnwick::engine {

// Appends in increasing key order, folding a piece into its predecessor (or
// into the value below the first key) when the two share their bits.
void StepTable::append_piece(double key, double value) noexcept {
    const double previous = size_ == 0 ? below_ : values_[size_ - 1];
    if (same_bits(previous, value)) return;
    keys_[size_] = key;
    values_[size_] = value;
    ++size_;
}

// The leaf: 0 below 0, 1 - p0 on [0, w0), 1 from max(0, w0) up.
void StepTable::start(double p0, double w0) noexcept {
    below_ = 0;
    size_ = 0;
    if (w0 > 0) {
        append_piece(0.0, 1 - p0);
        append_piece(w0, 1.0);
    } else {
        append_piece(0.0, 1.0);
    }
    count_ = 1;
}

// One count up, merging in place from the back. The merged sequence has at
// most 2m keys for a table of m; writing it from slot 2m - 1 downward never
// overwrites an entry still to be read: with i + 1 and j + 1 entries of the
// two sequences unconsumed, the next free slot is at least i + j + 1, which
// is above both cursors (or the cursor itself, read before the write, when
// the other sequence is spent).
bool StepTable::extend(double q, double v) noexcept {
    const int m = size_;
    if (2 * m > capacity_) return false;
    const double old_below = below_;
    int i = m - 1;                                      // own breakpoints, keys_[i]
    int j = m - 1;                                      // pulled-back breakpoints
    double pulled = j >= 0 ? least_minuend(keys_[j], v) : 0.0;
    int out = 2 * m;                                    // the merged pieces are in [out, 2m)
    while (i >= 0 || j >= 0) {
        const bool take_own = i >= 0 && (j < 0 || !(keys_[i] < pulled));
        const bool take_pulled = j >= 0 && (i < 0 || !(pulled < keys_[i]));
        const double key = take_own ? keys_[i] : pulled;
        // V_{k-1}(t) and V_{k-1}(fl(t - v)) on [key, next merged key): the
        // last own and the last pulled-back breakpoint at or below key.
        const double absent = i >= 0 ? values_[i] : old_below;
        const double present = j >= 0 ? values_[j] : old_below;
        if (take_own) --i;
        if (take_pulled) {
            --j;
            if (j >= 0) pulled = least_minuend(keys_[j], v);
        }
        if (out < 2 * m && !(key < keys_[out])) continue;  // an empty piece
        const double value = combine(q, absent, present);
        if (out < 2 * m && same_bits(value, values_[out])) {
            keys_[out] = key;  // the piece above starts lower
        } else {
            --out;
            keys_[out] = key;
            values_[out] = value;
        }
    }
    below_ = combine(q, old_below, old_below);
    if (out < 2 * m && same_bits(values_[out], below_)) ++out;
    size_ = 2 * m - out;
    std::memmove(keys_, keys_ + out, static_cast<unsigned>(size_) * sizeof(double));
    std::memmove(values_, values_ + out, static_cast<unsigned>(size_) * sizeof(double));
    ++count_;
    return true;
}

void StepTable::build(int max_count, const double* p, const double* w, ReachableThresholds reach) noexcept {
    assert(max_count >= 1 && std::all_of(w, w + max_count, [](double v) { return std::isfinite(v); }));
    start(p[0], w[0]);
    keep_within(reach.lowest(), reach.highest());
    while (count_ < max_count && extend(p[count_], w[count_])) {
        reach.step_up(w[count_ - 1]);
        keep_within(reach.lowest(), reach.highest());
    }
    index_buckets();
}

// Keys at or below lowest fold into the value below (it is the value at
// lowest), keys above highest go; a first key left with the value below it
// goes too.
void StepTable::keep_within(double lowest, double highest) noexcept {
    int first = 0;
    while (first < size_ && keys_[first] <= lowest) ++first;
    if (first > 0) below_ = values_[first - 1];
    if (first < size_ && same_bits(values_[first], below_)) ++first;
    int end = size_;
    while (end > first && keys_[end - 1] > highest) --end;
    size_ = end - first;
    if (first > 0) {
        std::memmove(keys_, keys_ + first, static_cast<unsigned>(size_) * sizeof(double));
        std::memmove(values_, values_ + first, static_cast<unsigned>(size_) * sizeof(double));
    }
}

// Buckets of equal width over [first key, last key]; f(keys_[i]) is
// non-decreasing in i because the keys are sorted and bucket() monotone.
void StepTable::index_buckets() noexcept {
    index_origin_ = size_ > 0 ? keys_[0] : 0.0;
    const double span = size_ > 0 ? keys_[size_ - 1] - index_origin_ : 0.0;
    index_scale_ = span > 0 && span < std::numeric_limits<double>::max() ? (capacity_ - 1) / span : 0.0;
    for (int i = size_; i < size_ + kScan; ++i) keys_[i] = std::numeric_limits<double>::quiet_NaN();
    int key = 0;
    for (int b = 0; b <= capacity_; ++b) {
        while (key < size_ && bucket(keys_[key]) < b) ++key;
        first_in_bucket_[b] = static_cast<unsigned short>(key);
    }
}

}  // namespace tarnwick::engine
