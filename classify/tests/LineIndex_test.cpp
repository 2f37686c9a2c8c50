// The depth table of the index: how many leading records reach each ply.
#include "classify/LineIndex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelmarix {
namespace {

// The count of a ply stops at the first record whose stored hash there is 0, even when records after
// it have a hash there: a hash of 0 stands for "no ply", whatever the records' depths say.
TEST(DepthTable, StoredHashZeroEndsTheCount) {
    struct Row {
        const char* name;
        std::vector<std::vector<PositionHash>> hashes;  // per record, its hashes from ply 1
        std::vector<int16_t> counts;                    // DepthTable[1], [2], [3], [4]
    };
    const Row rows[] = {
        {"deepest first", {{5, 6, 7}, {8, 9}, {10}}, {3, 2, 1, 0}},
        {"a zero in the middle record", {{5, 6, 7}, {0, 6, 7}, {1, 2}}, {1, 3, 2, 0}},
        {"a zero in the first record", {{5, 0, 7}, {8, 9, 3}}, {2, 0, 2, 0}},
        {"no records", {}, {0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        LineIndex index;
        for (std::size_t i = 0; i < row.hashes.size(); ++i) {
            LineRecord record;
            record.Depth = static_cast<int16_t>(row.hashes[i].size());
            record.LineNumber = static_cast<int16_t>(i + 1);
            for (std::size_t n = 0; n < row.hashes[i].size(); ++n) record.Hashes[n] = row.hashes[i][n];
            index.LineRecords.push_back(record);
        }
        BuildDepthTable(index);
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(index.DepthTable[n], row.counts[n - 1]) << row.name << ", ply " << n;
        EXPECT_EQ(index.DepthTable[kMatchPlies + 1], 0) << row.name;
    }
}

}  // namespace
}  // namespace kelmarix
