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
    // Breakpoints held at most: 2048 keys and values, 32 KiB, and a 4 KiB index.
    static constexpr int kCapacity = 2048;

    // The table of the largest count K <= max_count whose table fits; K >= 1.
    // Exact at the thresholds `reach` allows at count K.
    void build(int max_count, const double* p, const double* w, ReachableThresholds reach) noexcept;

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

    static constexpr int kBuckets = 2048;
    static constexpr int kScan = 4;
    int bucket(double t) const noexcept {
        const double scaled = (t - index_origin_) * index_scale_;
        if (!(scaled >= 1)) return 0;  // also -inf, and inf * 0 when the scale is 0
        if (scaled >= kBuckets - 1) return kBuckets - 1;
        return static_cast<int>(scaled);
    }

    double keys_[kCapacity + kScan];
    double values_[kCapacity];
    double below_ = 0;  // the value below the first breakpoint
    int size_ = 0;
    int count_ = 0;
    double index_origin_ = 0;
    double index_scale_ = 0;
    unsigned short first_in_bucket_[kBuckets + 1];  // keys in lower buckets
};

}  // namespace tarnwick::engine
