// A lattice row updated in place holds, point by point, the recursion's node
// over the old row: whatever the kernel, the direction and the distance, NaN
// payloads included.
#include "engine/lattice.h"
#include "oracle/literal_recursion.h"
#include "oracle/memoised_recursion.h"
#include "support/instruction_sets.h"
#include "support/same_bits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <vector>

namespace tarnwick::test {
namespace {

// Values where the blocks must fall back, and where rounding is delicate:
// NaNs with payloads (one signalling), infinities, zeros of both signs,
// subnormals, values just below 1; for rows in the unit interval only the
// last four, and 1.
std::vector<double> row_of(engine::RowValues values, std::size_t size, std::mt19937_64& rng) {
    const double specials[] = {-0.0, 0.0, 0x1p-1074, 0x1.fffffffffffffp-1, 1.0, from_bits(0x7ff8'0000'0000'0bad),
                               from_bits(0x7ff0'0000'0000'0042), std::numeric_limits<double>::infinity()};
    const std::size_t kinds = values == engine::RowValues::any ? 8 : 5;
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<double> row(size);
    for (double& v : row) v = rng() % 16 == 0 ? specials[rng() % kinds] : unit(rng);
    return row;
}

// The node as the recursion writes it, from a copy of the old row.
double node(double q, double a, double b) {
    return written_order::add(written_order::multiply(written_order::subtract(1, q), a), written_order::multiply(q, b));
}

class RowInPlace : public EveryKernelTable {};

TEST_P(RowInPlace, IsTheNodeOverTheOldRowInEitherDirection) {
    std::mt19937_64 rng(81);
    // The first five are in [0, 1].
    const double qs[] = {0.3, 0.5, 1.0, 0.0, -0.0, -0.25, 1.5, from_bits(0x7ff8'0000'0000'0777)};
    for (int trial = 0; trial < 800; ++trial) {
        const auto values = trial % 2 == 0 ? engine::RowValues::any : engine::RowValues::unit_interval;
        // Short rows, and long ones that start with the points up to a
        // vector boundary (from 64 points with AVX-512F, from 128 with
        // AVX2); every eighth row at one of those lengths or one point
        // either side. The 1 to 8 slots before the row move it across every
        // alignment; it ends where the allocation does, so a read past its
        // top is caught by the sanitizers.
        const std::ptrdiff_t edges[] = {63, 64, 65, 127, 128, 129};
        const std::ptrdiff_t count = trial % 8 == 7   ? edges[rng() % 6]
                                     : trial % 4 < 2 ? static_cast<std::ptrdiff_t>(rng() % 40)
                                                     : static_cast<std::ptrdiff_t>(60 + rng() % 340);
        const auto distance = static_cast<std::ptrdiff_t>(rng() % 10);
        const auto before = static_cast<std::ptrdiff_t>(1 + rng() % 8);
        const double q = qs[rng() % (values == engine::RowValues::any ? 8 : 5)];
        const std::vector<double> old = row_of(values, static_cast<std::size_t>(before + count + distance), rng);
        for (bool downward : {true, false}) {
            std::vector<double> row = old;
            // Downward the points are [before + distance, before + distance +
            // count), read against distance lower; upward [before, before +
            // count), against distance higher.
            if (downward) {
                kernels().combine_downward(values, q, row.data() + before + distance + count - 1, count, distance);
            } else {
                kernels().combine_upward(values, q, row.data() + before, count, distance);
            }
            for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(row.size()); ++i) {
                const std::ptrdiff_t lowest = downward ? before + distance : before;
                const bool updated = i >= lowest && i < lowest + count;
                const auto at = static_cast<std::size_t>(i);
                const double expected =
                    !updated ? old[at] : node(q, old[at], old[static_cast<std::size_t>(downward ? i - distance : i + distance)]);
                EXPECT_TRUE(same_bits(row[at], expected))
                    << (downward ? "downward" : "upward") << (values == engine::RowValues::any ? "" : ", unit interval")
                    << " count " << count << " distance " << distance << " q "
                    << hex(q) << " point " << i;
            }
        }
    }
}

// The lattice sweeps with this table chosen, against the memoised
// recursion: the Poisson binomial's rows grow by one point a count, so
// they take every length up to 150 (63, 64, 65, 127, 128 and 129, where
// rows are long or not, among them), and weights 9 step past the pairs'
// reach, through rows of 64 and 127 points.
TEST_P(RowInPlace, SweepsRowsOfEveryLengthWithThisTableChosen) {
    struct Chosen {
        const engine::KernelTable* before;
        explicit Chosen(const engine::KernelTable& table) : before(engine::kernel_choice::chosen.load()) {
            engine::kernel_choice::chosen.store(&table);
        }
        ~Chosen() { engine::kernel_choice::chosen.store(before); }
    } chosen(kernels());
    std::mt19937_64 rng(82);
    std::uniform_real_distribution<double> inside(0.3, 0.7);
    for (const double weight : {1.0, 9.0}) {
        const int n = 300;
        std::vector<double> p, w(n, weight);
        double mean = 0;
        for (int i = 0; i < n; ++i) {
            p.push_back(inside(rng));
            mean += p.back() * weight;
        }
        const double x = std::floor(mean);
        double value;
        ASSERT_TRUE(engine::evaluate_on_lattice(n, x, p.data(), w.data(), value));
        EXPECT_TRUE(same_bits(value, MemoisedRecursion(p, w)(x))) << "weights " << weight;
    }
}

TARNWICK_FOR_EVERY_KERNEL_TABLE(RowInPlace);

}  // namespace
}  // namespace tarnwick::test
