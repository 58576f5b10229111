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

    // Subset sums crowd in the middle of their range, where the walk looks
    // most; twice as many buckets as keys keep most buckets there within
    // kScan keys.
    static constexpr int kBucketsPerKey = 2;

    // Storage for `capacity` breakpoints: keys (capacity + kScan), values
    // (capacity + kScan + 1: one below the first, the rest past the last)
    // and the bucket index (kBucketsPerKey * capacity + 1), kept by the
    // caller.
    StepTable(double* keys, double* values, unsigned short* first_in_bucket, int capacity) noexcept
        : keys_(keys), values_(values + 1), first_in_bucket_(first_in_bucket), capacity_(capacity),
          last_bucket_(kBucketsPerKey * capacity - 1) {}

    // The table of the largest count K <= max_count whose table fits; K >= 1.
    // Exact at the thresholds `reach` allows at count K.
    void build(int max_count, const double* p, const double* w, ReachableThresholds reach) noexcept;

    int capacity() const noexcept { return capacity_; }
    int count() const noexcept { return count_; }
    int pieces() const noexcept { return size_; }

    // V_K(t) for a threshold that is not NaN. Keys of higher buckets are
    // above t, so the first kScan keys from t's bucket can be compared with
    // t without looking where the bucket ends. Past the last key the keys
    // are +inf and the values the last value, so a threshold of +inf may
    // count them too. No key is NaN: a comparison with NaN would raise the
    // invalid flag, which the recursion does not raise on finite inputs.
    double value_at(double t) const noexcept {
        const int b = bucket(t);
        int at = first_in_bucket_[b];  // becomes the number of keys <= t, or more at +inf
        const int end = first_in_bucket_[b + 1];
        if (end - at <= kScan) {
            at += (keys_[at] <= t) + (keys_[at + 1] <= t) + (keys_[at + 2] <= t) + (keys_[at + 3] <= t);
        } else {
            while (at < end && keys_[at] <= t) ++at;
        }
        return values_[at - 1];  // values_[-1] is the value below the first key
    }

    // What a vector lookup reads (walk_block_avx2.cpp), which must compute
    // bucket() and value_at() as they are computed here.
    struct Layout {
        const double* keys;
        const double* values;  // values[-1] is the value below the first key
        const unsigned short* first_in_bucket;
        double origin, scale, last_bucket;
    };
    Layout layout() const noexcept {
        return {keys_, values_, first_in_bucket_, index_origin_, index_scale_, last_bucket_};
    }

private:
    void start(double p0, double w0) noexcept;
    bool extend(double q, double v) noexcept;
    void append_piece(double key, double value) noexcept;
    void keep_within(double lowest, double highest) noexcept;
    void index_buckets() noexcept;

    // The value below the first breakpoint, kept just before the first
    // value, so that a lookup below every key needs no test.
    double& below() noexcept { return values_[-1]; }

    // kBucketsPerKey buckets per breakpoint that fits. The clamps are
    // selects (max and min); the scaled threshold is never NaN (see
    // index_buckets).
    int bucket(double t) const noexcept {
        const double scaled = (t - index_origin_) * index_scale_;
        const double above_zero = scaled > 0 ? scaled : 0.0;
        return static_cast<int>(above_zero < last_bucket_ ? above_zero : last_bucket_);
    }

    double* keys_;
    double* values_;  // values_[-1] is below()
    unsigned short* first_in_bucket_;  // keys in lower buckets
    int capacity_;
    double last_bucket_;  // kBucketsPerKey * capacity_ - 1, as the lookups compare it
    int size_ = 0;
    int count_ = 0;
    double index_origin_ = 0;
    double index_scale_ = 0;
};

// The engine's two capacities: 2^11 steps (40 KiB with their index) and,
// where a larger table pays (dispatch.cpp), 2^13 (160 KiB).
inline constexpr int kStepTableCapacity = 1 << 11;
inline constexpr int kLargeStepTableCapacity = 1 << 13;

// A table with its storage, for a capacity fixed at compile time (at most
// 65535: the index counts keys in 16 bits).
template <int Capacity>
struct StoredStepTable {
    static_assert(Capacity >= 2 && Capacity <= 65535, "the index counts keys in 16 bits");
    double keys[static_cast<unsigned>(Capacity + StepTable::kScan)];
    double values[static_cast<unsigned>(Capacity + StepTable::kScan + 1)];
    unsigned short first_in_bucket[static_cast<unsigned>(StepTable::kBucketsPerKey * Capacity + 1)];
    StepTable table{keys, values, first_in_bucket, Capacity};
};

}  // namespace tarnwick::engine
