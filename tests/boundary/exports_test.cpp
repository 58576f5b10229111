// The two entries as hosts use them: by value, by reference, from many
// threads, beside the companion's four.
#include "oracle/random_cases.h"
#include "support/same_bits.h"

#include <tarnwick.h>
#include <tarnwick_many.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <thread>
#include <vector>

namespace tarnwick::test {
namespace {

// Each call starts a new generator from its seed, so a test's cases depend only on the arguments
// it passes here and not on which tests ran before it.
std::vector<Case> random_cases(std::uint64_t seed, int count, int max_n) {
    CaseGenerator generator(seed);
    std::vector<Case> cases;
    for (int i = 0; i < count; ++i) cases.push_back(generator.next(max_n));
    return cases;
}

// The start value 1234.5 is what comes back if cdf stores nothing, so a missing store shows up as
// a mismatch with subr.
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
    // The size counts p twice, so p and w must have the same length; a longer w would be copied
    // past the end of the buffer. With three variables, a 4-byte int and 8-byte doubles that is 4
    // + 8 + 2 * 3 * 8 = 60 bytes.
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
        // Both results are dropped: only what the two calls do to c matters here.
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
        // Needs n >= 1, since n = 0 would wrap to a huge index. For n = 1 the first and last
        // entries are the same one.
        const auto last = static_cast<std::size_t>(c.n - 1);
        for (bool into_p : {true, false}) {
            for (std::size_t entry : {std::size_t{0}, last}) {
                // A fresh copy for each target, because the call overwrites one of its own inputs
                // while c must stay intact for the comparison.
                Case aliased = c;
                std::vector<double>& target = into_p ? aliased.p : aliased.w;
                cdf(&aliased.n, &aliased.x, aliased.p.data(), aliased.w.data(), &target[entry]);
                EXPECT_TRUE(same_bits(target[entry], expected))
                    << (into_p ? "p[" : "w[") << entry << "]\n" << describe(c);
                // Puts back the one entry cdf was meant to overwrite, so that any difference left
                // in the image is a stray write.
                target[entry] = (into_p ? c.p : c.w)[entry];
                EXPECT_EQ(image(aliased), image(c)) << "an entry other than out changed\n" << describe(c);
            }
        }
    }
}

// The companion's entry at one point: the case's threshold, or the level
// 0.5 for the quantiles.
template <int(TARNWICK_CALL* entry)(int, const double*, const double*, std::ptrdiff_t, const double*, double*) noexcept>
double at_one_point(const Case& c, double point) {
    double out = 1234.5;
    entry(c.n, c.p.data(), c.w.data(), 1, &point, &out);
    return out;
}

struct Entry {
    const char* name;
    double (*of)(const Case& c);
};

const Entry kEntries[] = {
    {"subr", [](const Case& c) { return subr(c.n, c.x, c.p.data(), c.w.data()); }},
    {"cdf", by_reference},
    {"tarnwick_cdf_many", [](const Case& c) { return at_one_point<tarnwick_cdf_many>(c, c.x); }},
    {"tarnwick_sf_many", [](const Case& c) { return at_one_point<tarnwick_sf_many>(c, c.x); }},
    {"tarnwick_quantile_many", [](const Case& c) { return at_one_point<tarnwick_quantile_many>(c, 0.5); }},
    {"tarnwick_upper_quantile_many",
     [](const Case& c) { return at_one_point<tarnwick_upper_quantile_many>(c, 0.5); }},
};

TEST(Exports, ConcurrentCallersGetTheSingleThreadedBits) {
    const std::vector<Case> cases = random_cases(14, 400, 14);
    // Indexed as expected[e][k], entry e on case k, and filled on this thread before any other
    // starts.
    std::vector<std::vector<std::uint64_t>> expected(std::size(kEntries));
    for (std::size_t e = 0; e < std::size(kEntries); ++e) {
        for (const Case& c : cases) expected[e].push_back(bits_of(kEntries[e].of(c)));
    }

    constexpr std::size_t kThreads = 8;
    // Indexed as results[t][e][i], where i is the step of thread t's walk and not the case number.
    // The two outer levels are sized up front, so each thread appends only to its own inner
    // vectors and no lock is needed.
    std::vector<std::vector<std::vector<std::uint64_t>>> results(
        kThreads, std::vector<std::vector<std::uint64_t>>(std::size(kEntries)));
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it; everything else is shared
        // by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            // Each thread walks the cases from its own offset, so that
            // different inputs are in flight at once.
            for (std::size_t i = 0; i < cases.size(); ++i) {
                // Offsets of 50 spread 8 threads evenly over 400 cases: thread 7 starts at case
                // 350 and at i = 60 wraps to 410 % 400 = 10.
                const Case& c = cases[(i + t * 50) % cases.size()];
                for (std::size_t e = 0; e < std::size(kEntries); ++e) {
                    results[t][e].push_back(bits_of(kEntries[e].of(c)));
                }
            }
        });
    }
    // Results may be read only after every join, which also makes the threads' writes visible
    // here.
    for (std::thread& thread : threads) thread.join();
    for (std::size_t t = 0; t < kThreads; ++t) {
        for (std::size_t e = 0; e < std::size(kEntries); ++e) {
            for (std::size_t i = 0; i < cases.size(); ++i) {
                // Repeats the index used in the thread to turn step i back into its case.
                const std::size_t k = (i + t * 50) % cases.size();
                EXPECT_EQ(results[t][e][i], expected[e][k])
                    << kEntries[e].name << ", thread " << t << "\n" << describe(cases[k]);
            }
        }
    }
}

}  // namespace
}  // namespace tarnwick::test
