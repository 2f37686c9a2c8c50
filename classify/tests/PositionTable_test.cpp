// The flat table of positions against an ordered map of the same keys: the same hits put in and found,
// the same keys absent, across the table's growth and after it is cleared.
#include "classify/PositionTable.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>
#include <vector>

namespace kelmarix {
namespace {

using KeyTuple = std::tuple<uint64_t, uint64_t, uint64_t, uint64_t, uint16_t>;

KeyTuple TupleOf(const PositionKey& key) {
    return {key.placement[0], key.placement[1], key.placement[2], key.placement[3], key.state};
}

// Keys that differ from each other in few bits (a piece moved, the side to move, a right), as the
// positions of games do, and some drawn at random.
std::vector<PositionKey> SomeKeys(std::mt19937_64& random, int count) {
    std::vector<PositionKey> keys;
    PositionKey key;
    key.placement = {0xFFFF, 0x42FF00000000FF00ull, 0x9900000000000099ull, 0xFFFF000000000000ull};
    for (int k = 0; k < count; ++k) {
        switch (random() % 4) {
            case 0:
                key.placement[random() % 4] ^= uint64_t{1} << (random() % 64);
                break;
            case 1:
                key.state = static_cast<uint16_t>(key.state ^ (1u << (random() % 9)));
                break;
            case 2:
                key.placement[random() % 4] = random();
                break;
            default:
                break;  // a key that is already there
        }
        keys.push_back(key);
    }
    return keys;
}

bool SameHit(const PositionHit& a, const PositionHit& b) {
    return a.line == b.line && a.plies == b.plies && a.through == b.through &&
           a.throughPlies == b.throughPlies;
}

TEST(PositionTableTest, TheTableHoldsWhatAnOrderedMapHolds) {
    std::mt19937_64 random(26);
    for (const int count : {0, 1, 7, 8, 9, 100, 5000}) {
        PositionTable table;
        std::map<KeyTuple, PositionHit> expected;
        const std::vector<PositionKey> keys = SomeKeys(random, count);
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const PositionHit hit{static_cast<int>(k), static_cast<int>(k % 40), static_cast<int>(k) - 1, 3};
            const auto [held, isNew] = table.TryPut(keys[k], hit);
            const auto [at, expectedNew] = expected.try_emplace(TupleOf(keys[k]), hit);
            ASSERT_EQ(isNew, expectedNew) << count << ", key " << k;
            EXPECT_TRUE(SameHit(*held, at->second)) << count << ", key " << k;
        }
        EXPECT_EQ(table.Size(), expected.size());
        for (const PositionKey& key : keys) {
            const PositionHit* found = table.Find(key);
            ASSERT_NE(found, nullptr);
            EXPECT_TRUE(SameHit(*found, expected.at(TupleOf(key))));
            EXPECT_EQ(table.Find(key, PositionKeyHash{}(key)), found);
        }
        // Keys next to those held, and keys drawn afresh: absent exactly when the map lacks them.
        for (PositionKey key : SomeKeys(random, 2 * count + 20)) {
            key.state = static_cast<uint16_t>(key.state ^ 0x200);
            EXPECT_EQ(table.Find(key) != nullptr, expected.count(TupleOf(key)) != 0);
        }
        table.Clear();
        EXPECT_EQ(table.Size(), 0u);
        for (const PositionKey& key : keys) EXPECT_EQ(table.Find(key), nullptr);
    }
}

}  // namespace
}  // namespace kelmarix
