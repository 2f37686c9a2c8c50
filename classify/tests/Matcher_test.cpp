// Matching games against the index: the deepest ply, the shortest line, confirmation by the board.
#include "classify/Matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classify/tests/IndexFixture.h"

namespace kelmarix {
namespace {

using MatcherTest = testing::IndexTest;
using testing::MasterLines;

// 1.Nf3 Nf6 2.Ng1 Ng8 played the given number of times, then a result.
std::string KnightShuffle(int times) {
    std::string moves;
    for (int k = 0; k < times; ++k) {
        const int move = 2 * k + 1;
        moves += std::to_string(move) + ".Nf3 Nf6 " + std::to_string(move + 1) + ".Ng1 Ng8 ";
    }
    return moves + "*";
}

struct MatchRow {
    const char* name;
    MasterLines master;
    std::string game;
    bool found;
    int line;  // master line number
    int ply;
};

TEST_F(MatcherTest, DeepestPlyShortestLine) {
    const std::vector<MatchRow> rows = {
        {"longer line followed two plies past the shorter",
         {{"C20 Six", "1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5"},
          {"C50 Ten", "1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5 4.c3 Nf6 5.d4 exd4"}},
         "1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5 4.c3 Nf6 5.b4 Bb6 *",
         true,
         2,
         8},
        {"shorter line at its own end",
         {{"C20 Six", "1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5"},
          {"C50 Ten", "1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5 4.c3 Nf6 5.d4 exd4"}},
         "1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5 4.d3 d6 *",
         true,
         1,
         6},
        {"no position at the same ply", {{"A00 Grob", "1.g4"}}, "1.e4 e5 *", false, 0, 0},
        {"a transposition by another number of plies does not match there",
         {{"C00 French", "1.e4 e6 2.d4 d5 3.e5 c5 4.dxc5"}},
         "1.e4 c6 2.d4 d5 3.e5 c5 4.dxc5 e6 *",
         true,
         1,
         1},
        {"a game of 76 plies is matched from ply 60 down, by the ply count of the position",
         {{"A04 Knights out and back", "1.Nf3 Nf6 2.Ng1 Ng8 3.Nf3"}},
         KnightShuffle(19),
         true,
         1,
         5},
        {"an en passant chance makes no difference",
         {{"B01 Line", "1.e4 Nf6 2.e5 d5"}},
         "1.e4 Nf6 2.e5 d5 3.d4 *",
         true,
         1,
         4},
    };
    for (const MatchRow& row : rows) {
        BuildFrom(row.master);
        const MatchResult result = Match(row.game);
        EXPECT_EQ(result.found, row.found) << row.name;
        if (row.found) {
            EXPECT_EQ(result.currentLine, row.line) << row.name;
            EXPECT_EQ(result.ply, row.ply) << row.name;
        }
    }
}

// Two equal lines of one depth: the one earlier in the record order is matched; the later one is
// reported as a duplicate, the matched one as non-unique.
TEST_F(MatcherTest, EqualLinesDuplicatedAndNonUnique) {
    BuildFrom({{"B10 First", "1.e4 c6 2.Nc3"}, {"B10 Second", "1.e4 c6 2.Nc3"}});
    const int earlier = index_.Record(1).LineNumber;
    const int later = index_.Record(2).LineNumber;
    const MatchResult result = Match("1.e4 c6 2.Nc3 d5 *");
    ASSERT_TRUE(result.found);
    EXPECT_EQ(result.currentLine, earlier);
    EXPECT_EQ(result.ply, 3);
    ASSERT_EQ(result.events.size(), 2u);
    EXPECT_EQ(result.events[0].kind, MatchEvent::Kind::DuplicatedLine);
    EXPECT_EQ(result.events[0].line, later);
    EXPECT_EQ(result.events[1].kind, MatchEvent::Kind::NonUnique);
    EXPECT_EQ(result.events[1].line, earlier);
    EXPECT_EQ(result.events[1].ply, 3);
}

// A hash that matches while the board does not: the line of depth 9 is tried first, fails its board,
// and the line of depth 12 is confirmed next at the same ply.
TEST_F(MatcherTest, CollisionFallsBackToTheNextCandidate) {
    BuildFrom({{"A1 Nine", "1.d4 d5 2.c4 e6 3.Nc3 Nf6 4.Bg5 Be7 5.e3"},
               {"B1 Twelve", "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6 5.O-O Be7 6.Re1 b5"}});
    const MatchResult plain = Match("1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6 5.O-O d6 *");
    ASSERT_TRUE(plain.found);
    ASSERT_EQ(plain.ply, 9);
    // Give the depth-9 record the game's hash at ply 9.
    const int twelve = index_.Record(1).Depth == 12 ? 1 : 2;
    const int nine = 3 - twelve;
    index_.LineRecords[nine - 1].Hashes[8] = index_.Record(twelve).Hashes[8];
    BuildPlyLookup(index_);
    const MatchResult collided = Match("1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6 5.O-O d6 *");
    ASSERT_TRUE(collided.found);
    EXPECT_EQ(collided.ply, 9);
    EXPECT_EQ(collided.currentLine, 2);
    ASSERT_FALSE(collided.events.empty());
    EXPECT_EQ(collided.events.back().kind, MatchEvent::Kind::NonUnique);
}

TEST_F(MatcherTest, LineThatFailsToReplayIsRejected) {
    BuildFrom({{"C20 King's pawn", "1.e4 e5"}, {"C20 Other", "1.e4 e5 2.Nf3"}});
    // Damage the text of the shorter line: its candidate fails, the longer one is confirmed.
    const int shorter =
        index_.Record(1).Depth == 2 ? index_.Record(1).LineNumber : index_.Record(2).LineNumber;
    index_.LineTexts[shorter - 1] = "e4 Ke7 >C20 King's pawn";
    ScriptedConsole console;
    index_.Positions = StoreLinePositions(index_.LineTexts);
    const MatchResult result = Match("1.e4 e5 2.d4 exd4 *");
    ASSERT_TRUE(result.found);
    EXPECT_EQ(result.ply, 2);
    EXPECT_NE(result.currentLine, shorter);
    ASSERT_FALSE(result.events.empty());
    EXPECT_EQ(result.events.front().kind, MatchEvent::Kind::LineError);
    EXPECT_EQ(result.events.front().line, shorter);
}

TEST(SnapshotsEqualTest, PassantBytesAreLeftOut) {
    BoardSnapshot a{};
    BoardSnapshot b{};
    b[2] = 1;
    b[191] = 9;
    EXPECT_TRUE(SnapshotsEqual(a, b));
    b[190] = 1;
    EXPECT_FALSE(SnapshotsEqual(a, b));
    b[190] = 0;
    b[0] = 1;
    EXPECT_FALSE(SnapshotsEqual(a, b));
}

TEST_F(MatcherTest, DepthTableCountsLeadingRecordsThatReachEachPly) {
    BuildFrom({{"A Two", "1.e4 e5"}, {"B Four", "1.d4 d5 2.c4 e6"}, {"C Three", "1.c4 e5 2.Nc3"}});
    EXPECT_EQ(index_.DepthTable[1], 3);
    EXPECT_EQ(index_.DepthTable[2], 3);
    EXPECT_EQ(index_.DepthTable[3], 2);
    EXPECT_EQ(index_.DepthTable[4], 1);
    EXPECT_EQ(index_.DepthTable[5], 0);
    EXPECT_EQ(index_.DepthTable[61], 0);
}

TEST_F(MatcherTest, CondensedTableRowWidth) {
    BuildFrom({{"A Two", "1.e4 e5"}, {"B Four", "1.d4 d5 2.c4 e6"}}, true);
    EXPECT_EQ(index_.RowWidth, 32767 / 2);
    EXPECT_EQ(index_.CondensedTable.size(), 32767u);
    EXPECT_EQ(index_.CondensedTable[0], index_.Record(1).Hashes[0]);
    EXPECT_EQ(index_.CondensedTable[index_.RowWidth + 3], index_.Record(2).Hashes[3]);
}

}  // namespace
}  // namespace kelmarix
