// The value of a count-k subtree as a step function of its threshold.
//
// Every count-k subtree of one call shares p[0..k-1] and w[0..k-1], so its
// value V_k(t) depends on t alone, and it is piecewise constant: each leaf
// changes value only where its chain of rounded subtractions crosses 0 or
// max(0, w[0]). The table holds V_k exactly as sorted breakpoints with the
// value from each breakpoint up to the next, built from count 1 upward:
//
//   V_k(t) = (1 - q)*V_{k-1}(t) + q*V_{k-1}(fl(t - v)),   q = p[k-1], v = w[k-1].
//
// t -> V_{k-1}(fl(t - v)) is V_{k-1}'s table with every breakpoint b pulled
// back to least_minuend(b, v) (exact, since fl(t - v) >= b iff t >= that
// point), still sorted because the pull-back is monotone. Merging it with
// V_{k-1}'s own breakpoints gives V_k's, and on each merged piece both
// operands are constant, so the piece's value is the recursion's own
// combination of the recursion's own operands: the same bits. Adjacent
// pieces with identical bits are merged, which changes no lookup.
//
// Lookups go through a bucket index: bucket(t) is a monotone function of t
// (a rounded subtraction, a multiplication by a positive constant, then
// truncation with clamping), so every key in a lower bucket than t's is
// below t and every key in a higher one is above it; only the keys of t's
// own bucket are compared with t, and the result is exact whatever the
// rounding in bucket(t).
//
// A table built for one root holds V_k only where the root can send a
// count-k subtree (reachable_thresholds.h): V_k there needs V_{k-1} only at
// thresholds the root can send a count-(k-1) subtree to, and everything
// outside is never looked up. Breakpoints outside fold away, so a table of
// a root below which only a few variables fit stays small at any count.
//
// Needs finite weights w[0..k-1]; lookups need a threshold that is not NaN.
#pragma once

#include "reachable_thresholds.h"

namespace tarnwick::engine {

class StepTable {
public:
    // Keys read past the last one by a lookup: storage for keys holds
    // capacity + kScan doubles.
    static constexpr int kScan = 4;

    // Storage for `capacity` breakpoints: keys (capacity + kScan), values
    // (capacity) and the bucket index (capacity + 1), kept by the caller.
    StepTable(double* keys, double* values, unsigned short* first_in_bucket, int capacity) noexcept
        : keys_(keys), values_(values), first_in_bucket_(first_in_bucket), capacity_(capacity) {}

    // The table of the largest count K <= max_count whose table fits; K >= 1.
    // Exact at the thresholds `reach` allows at count K.
    void build(int max_count, const double* p, const double* w, ReachableThresholds reach) noexcept;

    int capacity() const noexcept { return capacity_; }
    int count() const noexcept { return count_; }
    int pieces() const noexcept { return size_; }

    // V_K(t) for a threshold that is not NaN. Keys of higher buckets are
    // above t, so the first kScan keys from t's bucket can be compared with
    // t without looking where the bucket ends; NaN padding after the last
    // key compares false.
    double value_at(double t) const noexcept {
        const int b = bucket(t);
        int at = first_in_bucket_[b];  // becomes the number of keys <= t
        if (first_in_bucket_[b + 1] - at <= kScan) {
            at += (keys_[at] <= t) + (keys_[at + 1] <= t) + (keys_[at + 2] <= t) + (keys_[at + 3] <= t);
        } else {
            while (keys_[at] <= t) ++at;
        }
        return at == 0 ? below_ : values_[at - 1];
    }

private:
    void start(double p0, double w0) noexcept;
    bool extend(double q, double v) noexcept;
    void append_piece(double key, double value) noexcept;
    void keep_within(double lowest, double highest) noexcept;
    void index_buckets() noexcept;

    // As many buckets as breakpoints fit.
    int bucket(double t) const noexcept {
        const double scaled = (t - index_origin_) * index_scale_;
        if (!(scaled >= 1)) return 0;  // also -inf, and inf * 0 when the scale is 0
        if (scaled >= capacity_ - 1) return capacity_ - 1;
        return static_cast<int>(scaled);
    }

    double* keys_;
    double* values_;
    unsigned short* first_in_bucket_;  // keys in lower buckets
    int capacity_;
    double below_ = 0;  // the value below the first breakpoint
    int size_ = 0;
    int count_ = 0;
    double index_origin_ = 0;
    double index_scale_ = 0;
};

// The engine's two capacities: 2^11 steps (37 KiB with their index) and,
// where a larger table pays (dispatch.cpp), 2^13 (147 KiB).
inline constexpr int kStepTableCapacity = 1 << 11;
inline constexpr int kLargeStepTableCapacity = 1 << 13;

// A table with its storage, for a capacity fixed at compile time (at most
// 65535: the index counts keys in 16 bits).
template <int Capacity>
struct StoredStepTable {
    static_assert(Capacity >= 2 && Capacity <= 65535, "the index counts keys in 16 bits");
    double keys[static_cast<unsigned>(Capacity + StepTable::kScan)];
    double values[static_cast<unsigned>(Capacity)];
    unsigned short first_in_bucket[static_cast<unsigned>(Capacity + 1)];
    StepTable table{keys, values, first_in_bucket, Capacity};
};

}  // namespace tarnwick::engine
