// The seedable random source: seeds repeat, ranges hold at their ends,
// injected raw values map predictably, and bytes never reach 255.

#include <gtest/gtest.h>

#include <deque>
#include <set>

#include "engine/core/random.h"

namespace {

using engine::Random;

TEST(RandomTest, SameSeedSameSequenceAndReseedRestarts) {
    Random a(42), b(42), c(43);
    std::vector<int> first, second, other;
    for (int i = 0; i < 20; ++i) {
        first.push_back(a.Range(0, 1000));
        second.push_back(b.Range(0, 1000));
        other.push_back(c.Range(0, 1000));
    }
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
    a.Seed(42);
    EXPECT_EQ(a.Range(0, 1000), first[0]);
}

TEST(RandomTest, IntegerRangesExcludeTheirUpperEnd) {
    struct Case {
        int min, max;
    } cases[] = {{11111, 99999}, {0, 1}, {-5, 3}, {0, 255}, {-2147483647 - 1, 2147483647}};
    Random r(7);
    for (auto [min, max] : cases) {
        std::set<int> seen;
        for (int i = 0; i < 4000; ++i) {
            const int v = r.Range(min, max);
            ASSERT_GE(v, min);
            ASSERT_LT(v, max);
            seen.insert(v);
        }
        const std::int64_t span = std::int64_t{max} - min;
        if (span <= 8) EXPECT_EQ(static_cast<std::int64_t>(seen.size()), span) << min << ".." << max;
    }
    EXPECT_EQ(r.Range(5, 5), 5);
    EXPECT_EQ(r.Range(5, 2), 5);
}

TEST(RandomTest, InjectedRawValuesMapOntoTheRange) {
    Random r(1);
    std::deque<std::uint32_t> raw{1234, 0, 0xFFFFFFFFu, 7};
    r.Inject([&] {
        auto v = raw.front();
        raw.pop_front();
        return v;
    });
    EXPECT_EQ(r.Range(11111, 99999), 12345);
    EXPECT_FLOAT_EQ(r.Range(-1.0f, 3.0f), -1.0f);  // raw 0: the lower end
    EXPECT_FLOAT_EQ(r.Range(-1.0f, 3.0f), 3.0f);   // raw max: the upper end is reachable
    EXPECT_EQ(r.Byte(), 7);
    r.Seed(1);  // the built-in generator is back
    Random fresh(1);
    EXPECT_EQ(r.Next(), fresh.Next());
}

TEST(RandomTest, BytesCoverZeroTo254AndNever255) {
    Random r(99);
    std::set<int> seen;
    for (int i = 0; i < 60000; ++i) seen.insert(r.Byte());
    EXPECT_EQ(seen.size(), 255u);
    EXPECT_EQ(*seen.rbegin(), 254);
    // A raw draw that would give 255 (the top, biased slice) is drawn again.
    std::deque<std::uint32_t> raw{0xFFFFFFFFu, 255};
    r.Inject([&] {
        auto v = raw.front();
        raw.pop_front();
        return v;
    });
    EXPECT_EQ(r.Byte(), 0);
}

}  // namespace
