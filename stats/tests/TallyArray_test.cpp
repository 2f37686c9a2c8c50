// Saturating counters over an index range.
#include "stats/TallyArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kelmarix {
namespace {

// The size is high minus low plus one, kept between 0 and 65535: -2..2 gives 5, 1..0 gives 0 and
// 1..70000 gives 65535. Even an empty range yields a tally and not an empty handle.
TEST(TallyArray, CreateGivesZeroCountersOverTheRange) {
    struct Row {
        const char* name;
        int32_t low;
        int32_t high;
        uint16_t size;
    };
    const std::vector<Row> rows = {
        {"lines 1..5", 1, 5, 5},
        {"one index", 3, 3, 1},
        {"negative low", -2, 2, 5},
        {"high below low", 1, 0, 0},
        {"index maximum", 1, 10000, 10000},
        {"wider than 16 bits", 1, 70000, 0xFFFF},
    };
    for (const Row& row : rows) {
        TallyHandle tally;
        CreateTally(tally, row.low, row.high);
        ASSERT_TRUE(tally) << row.name;
        EXPECT_EQ(tally->Low, row.low) << row.name;
        EXPECT_EQ(tally->Size, row.size) << row.name;
        EXPECT_EQ(tally->Counters, std::vector<uint8_t>(row.size, 0)) << row.name;
    }
}

TEST(TallyArray, IncrementSaturatesAt255) {
    TallyHandle tally;
    CreateTally(tally, 1, 3);
    for (int i = 0; i < 300; ++i) IncrementCount(*tally, 2);
    IncrementCount(*tally, 3);
    uint8_t value = 0;
    EXPECT_TRUE(GetCount(*tally, 2, value));
    EXPECT_EQ(value, 255);
    EXPECT_TRUE(GetCount(*tally, 3, value));
    EXPECT_EQ(value, 1);
    // Index 1 lies inside the range, yet the result is false: GetCount tells whether there are
    // hits, not whether the index is valid.
    EXPECT_FALSE(GetCount(*tally, 1, value));
    EXPECT_EQ(value, 0);

    // From 254 the first increment reaches 255 and the second leaves it there, where a plain byte
    // would wrap to 0.
    SetCount(*tally, 1, 254);
    IncrementCount(*tally, 1);
    IncrementCount(*tally, 1);
    EXPECT_EQ(CountAt(*tally, 1), 255);
}

// With low -1, index -1 is stored at position 0, index 0 at 1 and index 2 at 3.
TEST(TallyArray, CountersSitAtIndexMinusLow) {
    TallyHandle tally;
    CreateTally(tally, -1, 2);
    SetCount(*tally, -1, 10);
    SetCount(*tally, 2, 40);
    IncrementCount(*tally, 0);
    EXPECT_EQ(tally->Counters, (std::vector<uint8_t>{10, 1, 0, 40}));
}

TEST(TallyArray, IndicesOutsideTheRangeArePassedOver) {
    TallyHandle tally;
    CreateTally(tally, 1, 3);
    // The extreme values matter because subtracting the low bound from INT32_MIN does not fit into
    // 32 bits.
    for (int32_t index : {0, 4, -5, INT32_MIN, INT32_MAX}) {
        SetCount(*tally, index, 9);
        IncrementCount(*tally, index);
        // Starts at a value other than 0 to show that GetCount overwrites it even for an index
        // outside the range.
        uint8_t value = 77;
        EXPECT_FALSE(GetCount(*tally, index, value)) << index;
        EXPECT_EQ(value, 0) << index;
    }
    EXPECT_EQ(tally->Counters, std::vector<uint8_t>(3, 0));
}

TEST(TallyArray, ClearAndDispose) {
    TallyHandle tally;
    CreateTally(tally, 1, 4);
    SetCount(*tally, 1, 5);
    SetCount(*tally, 4, 255);
    ClearTally(*tally);
    EXPECT_EQ(tally->Counters, std::vector<uint8_t>(4, 0));
    EXPECT_EQ(tally->Size, 4);

    CreateTally(tally, 1, 2);  // a new tally replaces the old
    EXPECT_EQ(tally->Size, 2);
    DisposeTally(tally);
    EXPECT_FALSE(tally);
    // Disposing of an empty handle is allowed and changes nothing.
    DisposeTally(tally);
    EXPECT_FALSE(tally);
}

}  // namespace
}  // namespace kelmarix
