#include "strict_arithmetic.h"
#include "tail.h"

#include "step_table.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace tarnwick::TARNWICK_ENGINE {

void StepTable::build(int max_count, const double* p, const double* w, ReachableThresholds reach) noexcept {
    assert(max_count >= 1 && std::all_of(w, w + max_count, [](double v) { return std::isfinite(v); }));
    steps_.start(p[0], w[0]);
    steps_.keep_within(reach.lowest(), reach.highest());
    int doublings = 0;
    for (int before = steps_.pieces();
         steps_.count() < max_count && steps_.extend(p[steps_.count()], w[steps_.count()]);
         before = steps_.pieces()) {
        reach.step_up(w[steps_.count() - 1]);
        steps_.keep_within(reach.lowest(), reach.highest());
        doublings = nearly_doubled(before, steps_.pieces()) ? doublings + 1 : 0;
    }
    doubling_ = doublings >= 2;
    index_buckets();
}

// Buckets of equal width over [first key, last key]; bucket(keys[i]) is
// non-decreasing in i because the keys are sorted and bucket() monotone.
// Any finite origin and any finite positive scale keep bucket() monotone,
// and with them t - origin is never NaN (t is not NaN) nor is its product
// with the scale: so where the keys span nothing, or too much (up to +inf),
// or too little for the quotient, the origin is 0 or the scale 1, and no
// lookup raises the invalid flag. The buckets are then uneven, never wrong.
void StepTable::index_buckets() noexcept {
    double* const keys = steps_.keys();
    double* const values = steps_.values();
    const int size = steps_.pieces();
    constexpr double kMax = std::numeric_limits<double>::max();
    index_origin_ = size > 0 && keys[0] <= kMax ? keys[0] : 0.0;
    const double span = size > 0 ? keys[size - 1] - index_origin_ : 0.0;
    index_scale_ = span >= 0x1p-1000 && span <= kMax ? last_bucket_ / span : 1.0;
    for (int i = size; i < size + kScan; ++i) {
        keys[i] = std::numeric_limits<double>::infinity();
        values[i] = values[size - 1];
    }
    int b = 0;
    for (int key = 0; key < size; ++key) {
        const int own = bucket(keys[key]);
        while (b <= own) first_in_bucket_[b++] = static_cast<unsigned short>(key);
    }
    std::fill(first_in_bucket_ + b, first_in_bucket_ + kBucketsPerKey * capacity() + 1,
              static_cast<unsigned short>(size));
}

}  // namespace tarnwick::TARNWICK_ENGINE
