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
    const double previous = values_[size_ - 1];  // below() when there is none
    if (same_bits(previous, value)) return;
    keys_[size_] = key;
    values_[size_] = value;
    ++size_;
}

// The leaf: 0 below 0, 1 - p0 on [0, w0), 1 from max(0, w0) up.
void StepTable::start(double p0, double w0) noexcept {
    below() = 0;
    size_ = 0;
    if (w0 > 0) {
        append_piece(0.0, 1 - p0);
        append_piece(w0, 1.0);
    } else {
        append_piece(0.0, 1.0);
    }
    count_ = 1;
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
// most 2m keys for a table of m; writing it from slot 2m - 1 downward never
// overwrites an entry still to be read: with i + 1 and j + 1 entries of the
// two sequences unconsumed, the next free slot is at least i + j + 1, which
// is above both cursors (or the cursor itself, read before the write, when
// the other sequence is spent). The piece written last is also kept in
// registers, so that no iteration waits for the previous one's store;
// before the first, its value is a signalling NaN, which no combination
// returns (their NaNs are quiet), and its key +inf, so that a comparison a
// compiler makes before testing `out` is not one with NaN.
bool StepTable::extend(double q, double v) noexcept {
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
    // have a pattern (a few distinct or evenly spaced ones) they predict
    // well, and selects measured up to 40 % slower there.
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

// Buckets of equal width over [first key, last key]; f(keys_[i]) is
// non-decreasing in i because the keys are sorted and bucket() monotone.
// Any finite origin and any finite positive scale keep bucket() monotone,
// and with them t - origin is never NaN (t is not NaN) nor is its product
// with the scale: so where the keys span nothing, or too much (up to +inf),
// or too little for the quotient, the origin is 0 or the scale 1, and no
// lookup raises the invalid flag. The buckets are then uneven, never wrong.
void StepTable::index_buckets() noexcept {
    constexpr double kMax = std::numeric_limits<double>::max();
    index_origin_ = size_ > 0 && keys_[0] <= kMax ? keys_[0] : 0.0;
    const double span = size_ > 0 ? keys_[size_ - 1] - index_origin_ : 0.0;
    index_scale_ = span >= 0x1p-1000 && span <= kMax ? last_bucket_ / span : 1.0;
    for (int i = size_; i < size_ + kScan; ++i) {
        keys_[i] = std::numeric_limits<double>::infinity();
        values_[i] = values_[size_ - 1];
    }
    int b = 0;
    for (int key = 0; key < size_; ++key) {
        const int own = bucket(keys_[key]);
        while (b <= own) first_in_bucket_[b++] = static_cast<unsigned short>(key);
    }
    std::fill(first_in_bucket_ + b, first_in_bucket_ + kBucketsPerKey * capacity_ + 1,
              static_cast<unsigned short>(size_));
}

}  // namespace tarnwick::engine
