// A step function (step_function.h) with an index for fast lookups: the
// table the walk above it looks up, built from count 1 up to the largest
// count that fits its capacity.
//
// Lookups go through a bucket index: bucket(t) is a monotone function of t
// (a rounded subtraction, a multiplication by a positive constant, then
// truncation with clamping), so every key in a lower bucket than t's is
// below t and every key in a higher one is above it; only the keys of t's
// own bucket are compared with t, and the result is exact whatever the
// rounding in bucket(t).
//
// Needs finite weights w[0..k-1]; lookups need a threshold that is not NaN.
#pragma once

#include "reachable_thresholds.h"
#include "step_function.h"
#include "tail.h"

namespace tarnwick::TARNWICK_ENGINE {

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
        : steps_(keys, values, capacity), first_in_bucket_(first_in_bucket), last_bucket_(kBucketsPerKey * capacity - 1) {}

    // The table of the largest count K <= max_count whose table fits; K >= 1.
    // Exact at the thresholds `reach` allows at count K.
    void build(int max_count, const double* p, const double* w, ReachableThresholds reach) noexcept;

    // The function itself, and whether it was still doubling (nearly_doubled
    // over its last two counts) when it stopped.
    const StepFunction& steps() const noexcept { return steps_; }
    bool doubling() const noexcept { return doubling_; }

    int capacity() const noexcept { return steps_.capacity(); }
    int count() const noexcept { return steps_.count(); }
    int pieces() const noexcept { return steps_.pieces(); }

    // V_K(t) for a threshold that is not NaN. Keys of higher buckets are
    // above t, so the first kScan keys from t's bucket can be compared with
    // t without looking where the bucket ends. Past the last key the keys
    // are +inf and the values the last value, so a threshold of +inf may
    // count them too. No key is NaN: a comparison with NaN would raise the
    // invalid flag, which the recursion does not raise on finite inputs.
    double value_at(double t) const noexcept {
        const double* const keys = steps_.keys();
        const double* const values = steps_.values();  // values[-1] is the value below the first key
        const int b = bucket(t);
        int at = first_in_bucket_[b];  // becomes the number of keys <= t, or more at +inf
        const int end = first_in_bucket_[b + 1];
        if (end - at <= kScan) {
            at += (keys[at] <= t) + (keys[at + 1] <= t) + (keys[at + 2] <= t) + (keys[at + 3] <= t);
        } else {
            while (at < end && keys[at] <= t) ++at;
        }
        return values[at - 1];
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
        return {steps_.keys(), steps_.values(), first_in_bucket_, index_origin_, index_scale_, last_bucket_};
    }

private:
    void index_buckets() noexcept;

    // kBucketsPerKey buckets per breakpoint that fits. The clamps are
    // selects (max and min); the scaled threshold is never NaN (see
    // index_buckets).
    int bucket(double t) const noexcept {
        const double scaled = (t - index_origin_) * index_scale_;
        const double above_zero = scaled > 0 ? scaled : 0.0;
        return static_cast<int>(above_zero < last_bucket_ ? above_zero : last_bucket_);
    }

    StepFunction steps_;
    bool doubling_ = false;
    unsigned short* first_in_bucket_;  // keys in lower buckets
    double last_bucket_;  // kBucketsPerKey * capacity - 1, as the lookups compare it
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

}  // namespace tarnwick::TARNWICK_ENGINE
