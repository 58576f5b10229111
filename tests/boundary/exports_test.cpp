// The two entries as hosts use them: by value, by reference, from many threads.
#include "oracle/random_cases.h"
#include "support/same_bits.h"

#include <tarnwick.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace tarnwick::test {
namespace {

std::vector<Case> random_cases(std::uint64_t seed, int count, int max_n) {
    CaseGenerator generator(seed);
    std::vector<Case> cases;
    for (int i = 0; i < count; ++i) cases.push_back(generator.next(max_n));
    return cases;
}

double by_reference(const Case& c) {
    double out = 1234.5;
    cdf(&c.n, &c.x, c.p.data(), c.w.data(), &out);
    return out;
}

TEST(Exports, CdfStoresExactlyWhatSubrReturns) {
    for (const Case& c : random_cases(11, 2000, 12)) {
        EXPECT_TRUE(same_bits(by_reference(c), subr(c.n, c.x, c.p.data(), c.w.data()))) << describe(c);
    }
}

// Byte images, so that a rewritten NaN payload or a -0 turned +0 shows.
std::vector<unsigned char> image(const Case& c) {
    std::vector<unsigned char> bytes(sizeof c.n + sizeof c.x + 2 * c.p.size() * sizeof(double));
    unsigned char* at = bytes.data();
    auto put = [&at](const void* from, std::size_t size) {
        std::memcpy(at, from, size);
        at += size;
    };
    put(&c.n, sizeof c.n);
    put(&c.x, sizeof c.x);
    put(c.p.data(), c.p.size() * sizeof(double));
    put(c.w.data(), c.w.size() * sizeof(double));
    return bytes;
}

TEST(Exports, ArgumentsAreLeftAsTheyWere) {
    for (const Case& c : random_cases(12, 500, 10)) {
        const auto before = image(c);
        by_reference(c);
        subr(c.n, c.x, c.p.data(), c.w.data());
        EXPECT_EQ(image(c), before) << describe(c);
    }
}

// cdf stores only once the evaluation is complete, so out may be any entry
// of the very arrays it reads.
TEST(Exports, OutMayPointIntoTheInputArrays) {
    for (const Case& c : random_cases(13, 300, 8)) {
        const double expected = subr(c.n, c.x, c.p.data(), c.w.data());
        const auto last = static_cast<std::size_t>(c.n - 1);
        for (bool into_p : {true, false}) {
            for (std::size_t entry : {std::size_t{0}, last}) {
                Case aliased = c;
                std::vector<double>& target = into_p ? aliased.p : aliased.w;
                cdf(&aliased.n, &aliased.x, aliased.p.data(), aliased.w.data(), &target[entry]);
                EXPECT_TRUE(same_bits(target[entry], expected))
                    << (into_p ? "p[" : "w[") << entry << "]\n" << describe(c);
                target[entry] = (into_p ? c.p : c.w)[entry];
                EXPECT_EQ(image(aliased), image(c)) << "an entry other than out changed\n" << describe(c);
            }
        }
    }
}

TEST(Exports, ConcurrentCallersGetTheSingleThreadedBits) {
    const std::vector<Case> cases = random_cases(14, 400, 14);
    std::vector<std::uint64_t> expected;
    for (const Case& c : cases) expected.push_back(bits_of(subr(c.n, c.x, c.p.data(), c.w.data())));

    constexpr std::size_t kThreads = 8;
    std::vector<std::vector<std::uint64_t>> by_value(kThreads), by_ref(kThreads);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread walks the cases from its own offset, so that
            // different inputs are in flight at once.
            for (std::size_t i = 0; i < cases.size(); ++i) {
                const Case& c = cases[(i + t * 50) % cases.size()];
                by_value[t].push_back(bits_of(subr(c.n, c.x, c.p.data(), c.w.data())));
                by_ref[t].push_back(bits_of(by_reference(c)));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (std::size_t t = 0; t < kThreads; ++t) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const std::size_t k = (i + t * 50) % cases.size();
            EXPECT_EQ(by_value[t][i], expected[k]) << "thread " << t << "\n" << describe(cases[k]);
            EXPECT_EQ(by_ref[t][i], expected[k]) << "thread " << t << "\n" << describe(cases[k]);
        }
    }
}

}  // namespace
}  // namespace tarnwick::test
