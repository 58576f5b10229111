// A lattice row updated in place holds, point by point, the recursion's node
// over the old row: whatever the kernel, the direction and the distance, NaN
// payloads included.
#include "engine/row_in_place.h"
#include "oracle/literal_recursion.h"
#include "support/same_bits.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tarnwick::test {
namespace {

using engine::RowKernel;

// Values where the pairs and quads must fall back, and where rounding is
// delicate: NaNs with payloads (one signalling), infinities, zeros of both
// signs, subnormals, values just below 1.
std::vector<double> row_of(std::size_t size, std::mt19937_64& rng) {
    const double specials[] = {from_bits(0x7ff8'0000'0000'0bad), from_bits(0x7ff0'0000'0000'0042),
                               std::numeric_limits<double>::infinity(), -0.0, 0.0, 0x1p-1074, 0x1.fffffffffffffp-1};
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<double> row(size);
    for (double& v : row) v = rng() % 16 == 0 ? specials[rng() % 7] : unit(rng);
    return row;
}

// The node as the recursion writes it, from a copy of the old row.
double node(double q, double a, double b) {
    return written_order::add(written_order::multiply(written_order::subtract(1, q), a), written_order::multiply(q, b));
}

class RowInPlace : public ::testing::TestWithParam<RowKernel> {
protected:
    void SetUp() override {
        if (engine::row_kernel_supported(GetParam())) return;
        if (!engine::row_kernel_supported(RowKernel::sse2)) GTEST_SKIP() << "an x86 kernel, not built for this processor";
        GTEST_SKIP() << "this CPU does not run AVX2";
    }
};

TEST_P(RowInPlace, IsTheNodeOverTheOldRowInEitherDirection) {
    std::mt19937_64 rng(81);
    const double qs[] = {0.3, 0.5, 1.0, 0.0, -0.25, 1.5, from_bits(0x7ff8'0000'0000'0777)};
    for (int trial = 0; trial < 400; ++trial) {
        const auto count = static_cast<std::ptrdiff_t>(rng() % 40);
        const auto distance = static_cast<std::ptrdiff_t>(rng() % 10);
        const double q = qs[rng() % 7];
        const std::vector<double> old = row_of(static_cast<std::size_t>(count + distance + 1), rng);
        for (bool downward : {true, false}) {
            std::vector<double> row = old;
            // Downward the points are [distance, distance + count), read
            // against distance lower; upward [0, count), against distance higher.
            if (downward) {
                engine::combine_downward_in_place_with(GetParam(), q, row.data() + distance + count - 1, count, distance);
            } else {
                engine::combine_upward_in_place_with(GetParam(), q, row.data(), count, distance);
            }
            for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(row.size()); ++i) {
                const bool updated = downward ? i >= distance && i < distance + count : i < count;
                const auto at = static_cast<std::size_t>(i);
                const double expected =
                    !updated ? old[at] : node(q, old[at], old[static_cast<std::size_t>(downward ? i - distance : i + distance)]);
                EXPECT_TRUE(same_bits(row[at], expected))
                    << (downward ? "downward" : "upward") << " count " << count << " distance " << distance << " q "
                    << hex(q) << " point " << i;
            }
        }
    }
}

std::string kernel_name(const ::testing::TestParamInfo<RowKernel>& kernel) {
    switch (kernel.param) {
        case RowKernel::points: return "points";
        case RowKernel::sse2: return "sse2";
        case RowKernel::avx2: return "avx2";
    }
    return "unknown";
}

INSTANTIATE_TEST_SUITE_P(Kernels, RowInPlace, ::testing::Values(RowKernel::points, RowKernel::sse2, RowKernel::avx2),
                         kernel_name);

}  // namespace
}  // namespace tarnwick::test
