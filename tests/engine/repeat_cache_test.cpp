// The repeat cache answers only for the exact (count, threshold bits) it
// holds, and when a set is full it gives up its lowest count.
#include "engine/repeat_cache.h"
#include "support/same_bits.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarnwick::test {
namespace {

using engine::RepeatCache;

TEST(RepeatCache, AnswersOnlyForTheExactCountAndThresholdBits) {
    std::vector<RepeatCache::Entry> storage(RepeatCache::kWays * 8);
    RepeatCache cache(storage.data(), 8);
    cache.store(12, 0.0, 0x1.8p-1);
    double value = 0;
    ASSERT_TRUE(cache.find(12, 0.0, value));
    EXPECT_TRUE(same_bits(value, 0x1.8p-1));
    EXPECT_FALSE(cache.find(11, 0.0, value)) << "another count";
    EXPECT_FALSE(cache.find(12, -0.0, value)) << "-0 has other bits than +0";
    EXPECT_FALSE(cache.find(12, 0x1p-1074, value)) << "the next double";
}

// One set: at its capacity every entry answers; one past it, the lowest
// count goes, whatever the order the entries came in.
TEST(RepeatCache, AFullSetGivesUpItsLowestCount) {
    std::vector<RepeatCache::Entry> storage(RepeatCache::kWays);
    RepeatCache cache(storage.data(), 1);
    const int counts[] = {9, 5, 7, 8};
    static_assert(sizeof counts / sizeof counts[0] >= RepeatCache::kWays + 1, "one entry past the set");
    for (int i = 0; i < RepeatCache::kWays; ++i) cache.store(counts[i], 1.5, counts[i]);
    double value = 0;
    for (int i = 0; i < RepeatCache::kWays; ++i) EXPECT_TRUE(cache.find(counts[i], 1.5, value)) << counts[i];
    cache.store(counts[RepeatCache::kWays], 1.5, counts[RepeatCache::kWays]);
    EXPECT_FALSE(cache.find(5, 1.5, value)) << "the lowest count stays";
    EXPECT_TRUE(cache.find(9, 1.5, value));
    EXPECT_TRUE(cache.find(counts[RepeatCache::kWays], 1.5, value));
    EXPECT_TRUE(same_bits(value, counts[RepeatCache::kWays]));
}

}  // namespace
}  // namespace tarnwick::test
