// The walk's lowest block on four lanes of AVX2 (not FMA). Every operation
// on a lane is one the scalar block makes, on the same operands: the
// thresholds are each child's parent minus the weight, highest weight
// first, as the recursion subtracts; the lookups compute
// StepTable::value_at; each combination is the recursion's
// (1 - q)*a + q*b with its products rounded on their own. So a result that
// is not NaN has the recursion's bits, and no lane computes anything the
// scalar walk does not (so raises no flag it would not).
#include "strict_arithmetic.h"
#include "tail.h"

#include "bit_operations.h"
#include "doubled_thresholds.h"
#include "kernels.h"
#include "walk_block.h"

#if defined(TARNWICK_X86)

#include <immintrin.h>

#include <cstdint>

// Internal linkage for everything compiled for AVX2 (see dense_block_avx2.cpp).
#define TARNWICK_AVX2 TARNWICK_TARGET("avx2")

namespace tarnwick::TARNWICK_ENGINE {

namespace {

static_assert(StepTable::kScan == 4, "a lookup compares one vector of keys");

// StepTable::value_at for a bucket computed as StepTable::bucket computes
// it. The four keys from the bucket's first are sorted (the padding past
// the last key is +inf), so those at or below t are a prefix and the mask
// is 2^c - 1 for c of them.
TARNWICK_AVX2 double value_in_bucket(const StepTable::Layout& table, int bucket, double t) noexcept {
    int at = table.first_in_bucket[bucket];
    const int end = table.first_in_bucket[bucket + 1];
    if (end - at <= StepTable::kScan) {
        const __m256d keys = _mm256_loadu_pd(table.keys + at);
        const int below = _mm256_movemask_pd(_mm256_cmp_pd(keys, _mm256_set1_pd(t), _CMP_LE_OQ));
        at += trailing_zeros(static_cast<std::uint64_t>(below) + 1);
    } else {
        while (at < end && table.keys[at] <= t) ++at;
    }
    return table.values[at - 1];
}

// Four lookups. The bucket of each lane is StepTable::bucket's: the same
// subtraction and product (never NaN), the same two selects as max and min,
// and truncation.
TARNWICK_AVX2 __m256d values_at(const StepTable::Layout& table, __m256d t) noexcept {
    const __m256d scaled = _mm256_mul_pd(_mm256_sub_pd(t, _mm256_set1_pd(table.origin)), _mm256_set1_pd(table.scale));
    const __m256d clamped =
        _mm256_min_pd(_mm256_max_pd(scaled, _mm256_setzero_pd()), _mm256_set1_pd(table.last_bucket));
    alignas(16) int buckets[4];
    alignas(32) double thresholds[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(buckets), _mm256_cvttpd_epi32(clamped));
    _mm256_store_pd(thresholds, t);
    return _mm256_setr_pd(value_in_bucket(table, buckets[0], thresholds[0]),
                          value_in_bucket(table, buckets[1], thresholds[1]),
                          value_in_bucket(table, buckets[2], thresholds[2]),
                          value_in_bucket(table, buckets[3], thresholds[3]));
}

// Lanes 0..3: the thresholds of the splits of w[3] (lane bit 0) and w[2]
// (lane bit 1), the order of doubled_thresholds.h. A lane where a weight is
// absent subtracts the same weight from the same threshold as its present
// neighbour, so computes nothing the recursion does not.
TARNWICK_AVX2 __m256d spread(double t, const double* w) noexcept {
    constexpr int kFirstSplit = lanes_with_split(0, 4), kSecondSplit = lanes_with_split(1, 4);  // immediates
    const __m256d all = _mm256_set1_pd(t);
    const __m256d with_w3 = _mm256_blend_pd(all, _mm256_sub_pd(all, _mm256_set1_pd(w[3])), kFirstSplit);
    return _mm256_blend_pd(with_w3, _mm256_sub_pd(with_w3, _mm256_set1_pd(w[2])), kSecondSplit);
}

#define TARNWICK_KERNEL TARNWICK_AVX2
#include "lane_halves.inc"

// The 16 lookups as four quads, index bit 2 (w[1]) and bit 3 (w[0]) telling
// them apart, each combination pairing the halves of doubled_thresholds.h.
// No product or sum turns a NaN operand into a number, so a NaN anywhere
// reaches the value, and the value alone is tested.
TARNWICK_AVX2 bool block(const StepTable::Layout& table, double t, const double* p, const double* w,
                         double& value) noexcept {
    const __m256d none = spread(t, w);
    const __m256d with_w1 = _mm256_sub_pd(none, _mm256_set1_pd(w[1]));
    const __m256d w0 = _mm256_set1_pd(w[0]);
    const __m256d absent = values_at(table, none), with_w1_values = values_at(table, with_w1);
    const __m256d with_w0 = values_at(table, _mm256_sub_pd(none, w0));
    const __m256d with_both = values_at(table, _mm256_sub_pd(with_w1, w0));
    const __m256d low = node(p[0], absent, with_w0), high = node(p[0], with_w1_values, with_both);
    value = combine_lane_halves(p[3], combine_lane_halves(p[2], node(p[1], low, high)));
    return value == value;
}

}  // namespace

static_assert(kWalkBlockLevels == 4, "the block is four quads");

// Compiled for the baseline: only the call crosses into the wide code. A
// block that met a NaN, whose payload it does not pin, is evaluated again
// by the scalar block.
double avx2_walk_block(const StepTable& table, double t, const double* p, const double* w) noexcept {
    double value;
    if (block(table.layout(), t, p, w, value)) return value;
    return walk_block<kWalkBlockLevels>(table, t, p, w);
}

}  // namespace tarnwick::TARNWICK_ENGINE

#endif
