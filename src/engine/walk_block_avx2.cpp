// The walk's lowest block on four lanes of AVX2 (not FMA). Every operation
// on a lane is one the scalar block makes, on the same operands: the
// thresholds are each child's parent minus the weight, highest weight
// first, as the recursion subtracts; the lookups compute
// StepTable::value_at; each combination is the recursion's
// (1 - q)*a + q*b with its products rounded on their own. So a result that
// is not NaN has the recursion's bits, and no lane computes anything the
// scalar walk does not (so raises no flag it would not).
#include "strict_arithmetic.h"

#include "bit_operations.h"
#include "cpu_features.h"
#include "walk_block.h"

#if defined(TARNWICK_X86)

#include <immintrin.h>

#include <cstdint>

// Internal linkage for everything compiled for AVX2 (see dense_block_avx2.cpp).
#define TARNWICK_AVX2 TARNWICK_TARGET("avx2")

namespace tarnwick::engine {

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

// The thresholds of a node two counts above the table in lanes 0..3: lane
// bit 1 has w[1] subtracted, bit 0 w[0], the higher first.
TARNWICK_AVX2 __m256d spread(double t, const double* w) noexcept {
    const __m256d all = _mm256_set1_pd(t);
    const __m256d with_w1 = _mm256_blend_pd(all, _mm256_sub_pd(all, _mm256_set1_pd(w[1])), 0xC);
    return _mm256_blend_pd(with_w1, _mm256_sub_pd(with_w1, _mm256_set1_pd(w[0])), 0xA);
}

TARNWICK_AVX2 __m256d node(double q, __m256d absent, __m256d present) noexcept {
    return _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(1 - q), absent), _mm256_mul_pd(_mm256_set1_pd(q), present));
}

TARNWICK_AVX2 __m128d node(double q, __m128d absent, __m128d present) noexcept {
    return _mm_add_pd(_mm_mul_pd(_mm_set1_pd(1 - q), absent), _mm_mul_pd(_mm_set1_pd(q), present));
}

TARNWICK_AVX2 bool any_nan(__m256d a, __m256d b, __m256d c, __m128d d) noexcept {
    const __m256d wide = _mm256_or_pd(_mm256_or_pd(_mm256_cmp_pd(a, a, _CMP_UNORD_Q), _mm256_cmp_pd(b, b, _CMP_UNORD_Q)),
                                      _mm256_cmp_pd(c, c, _CMP_UNORD_Q));
    return (_mm256_movemask_pd(wide) | _mm_movemask_pd(_mm_cmpunord_pd(d, d))) != 0;
}

// Quads A, B, C, D: the count-(K + 2) nodes with neither of w[3], w[2]
// subtracted, w[2] only, w[3] only, both (w[3] first). Each combination
// pairs a node's absent child with its present one, lane for lane.
TARNWICK_AVX2 bool block(const StepTable::Layout& table, double t, const double* p, const double* w,
                         double& value) noexcept {
    const double without_w3 = t, with_w3 = t - w[3];
    const __m256d a = values_at(table, spread(without_w3, w)), b = values_at(table, spread(without_w3 - w[2], w));
    const __m256d c = values_at(table, spread(with_w3, w)), d = values_at(table, spread(with_w3 - w[2], w));
    // Count K + 1: within each quad, lanes 0 with 1 and 2 with 3, giving
    // [A01 B01 A23 B23] and [C01 D01 C23 D23].
    const __m256d ab = node(p[0], _mm256_unpacklo_pd(a, b), _mm256_unpackhi_pd(a, b));
    const __m256d cd = node(p[0], _mm256_unpacklo_pd(c, d), _mm256_unpackhi_pd(c, d));
    // Count K + 2: the 01 pairs with the 23 pairs, giving [A B C D].
    const __m256d quads =
        node(p[1], _mm256_permute2f128_pd(ab, cd, 0x20), _mm256_permute2f128_pd(ab, cd, 0x31));
    // Count K + 3: A with B and C with D, giving [AB CD].
    const __m128d low = _mm256_castpd256_pd128(quads), high = _mm256_extractf128_pd(quads, 1);
    const __m128d halves = node(p[2], _mm_unpacklo_pd(low, high), _mm_unpackhi_pd(low, high));
    if (any_nan(ab, cd, quads, halves)) return false;
    const double q = p[3];
    value = (1 - q) * _mm_cvtsd_f64(halves) + q * _mm_cvtsd_f64(_mm_unpackhi_pd(halves, halves));
    return value == value;
}

}  // namespace

static_assert(kWalkBlockLevels == 4, "the block is four quads");

// Compiled for the baseline: only the call crosses into the wide code.
bool avx2_walk_block(const StepTable::Layout& table, double t, const double* p, const double* w,
                     double& value) noexcept {
    return block(table, t, p, w, value);
}

}  // namespace tarnwick::engine

#endif
