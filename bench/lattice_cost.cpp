/*
 * Supplies the point count of the real lattice engine, found by running it on the input, and the
 * time per point of a minimal row update to set beside it. The update uses AVX2 when the running
 * CPU reports it, and the fastest timing is kept because interruptions only add time.
 */
#include "lattice_cost.h"

#include "engine/lattice.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TARNWICK_BENCH_X86 1
#endif

namespace tarnwick::bench {

namespace {

constexpr int kTimings = 5;

// row[i + 1] = (1 - q)*row[i + 1] + q*row[i] from the top down, the shape of
// the programme's rows for a weight of one lattice step.
void bare_pass(double q, double* row, std::int64_t width) {
    // Going down lets the row be updated in place: row[i] still holds its old value when row[i +
    // 1] needs it.
    for (std::int64_t i = width - 1; i >= 0; --i) row[i + 1] = (1 - q) * row[i + 1] + q * row[i];
}

#if defined(TARNWICK_BENCH_X86)
// The attribute allows AVX2 in this function alone, so it may be called only after the CPU check.
__attribute__((target("avx2"))) void bare_pass_avx2(double q, double* row, std::int64_t width) {
    const __m256d absent = _mm256_set1_pd(1 - q), present = _mm256_set1_pd(q);
    std::int64_t i = width - 8;
    for (; i >= 0; i -= 8) {
        const __m256d low = _mm256_add_pd(_mm256_mul_pd(absent, _mm256_loadu_pd(row + i + 1)),
                                          _mm256_mul_pd(present, _mm256_loadu_pd(row + i)));
        const __m256d high = _mm256_add_pd(_mm256_mul_pd(absent, _mm256_loadu_pd(row + i + 5)),
                                           _mm256_mul_pd(present, _mm256_loadu_pd(row + i + 4)));
        // Both halves are computed before either store, because high reads row[i + 4], which
        // storing low overwrites.
        _mm256_storeu_pd(row + i + 1, low);
        _mm256_storeu_pd(row + i + 5, high);
    }
    // Finishes the lowest points: for width 20 the loop handles i = 12 and 4, stops at -4 and
    // leaves 4.
    bare_pass(q, row, i + 8);
}
#endif

}  // namespace

std::optional<std::int64_t> lattice_points(const Inputs& in, int n) {
    if (n < 2 || !std::isfinite(in.x) || !std::all_of(in.w.begin(), in.w.end(), [](double v) { return std::isfinite(v); }))
        return std::nullopt;
    double value;
    engine::LatticeWork work;
    if (!engine::evaluate_on_lattice_with_pieces(engine::kLatticeMaxPieces, n, in.x, in.p.data(), in.w.data(), value,
                                                 work))
        return std::nullopt;
    return work.points;
}

double bare_pass_ns_per_point(std::int64_t width, int counts) {
    width = std::max<std::int64_t>(width, 1);
    std::vector<double> row(static_cast<std::size_t>(width + 1), 0.5);
    auto pass = &bare_pass;
#if defined(TARNWICK_BENCH_X86)
    if (__builtin_cpu_supports("avx2")) pass = &bare_pass_avx2;
#endif
    double fastest = std::numeric_limits<double>::infinity();
    for (int t = 0; t < kTimings; ++t) {
        const auto start = std::chrono::steady_clock::now();
        // q cycles from 0.25 to 0.6875 in steps exact in binary, so a row of 0.5 stays 0.5 and
        // never drifts into slow subnormal numbers.
        for (int k = 0; k < counts; ++k) pass(0.25 + (k % 8) * 0.0625, row.data(), width);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        fastest = std::min(fastest, elapsed.count());
    }
    return fastest * 1e9 / (static_cast<double>(width) * counts);
}

}  // namespace tarnwick::bench
