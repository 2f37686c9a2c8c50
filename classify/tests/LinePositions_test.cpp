// The stored positions of index lines agree with a replay of the line text to each ply.
#include "classify/LinePositions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/ErrorReporter.h"
#include "chess/Board.h"
#include "console/ScriptedConsole.h"
#include "pgn/MoveText.h"

namespace kelmarix {
namespace {

struct LineRow {
    const char* name;
    std::string text;
    std::vector<LineCheck> atPly;  // what confirming the line's own position finds at ply 1, 2, ...
};

TEST(LinePositionsTest, EachPlyAsAReplayOfTheLineText) {
    const std::vector<LineRow> rows = {
        {"index line: its head is no move",
         "e4 e5 Nf3 >C40 King's knight",
         {LineCheck::Equal, LineCheck::Equal, LineCheck::Equal, LineCheck::LineError}},
        {"moves alone, then the end", "e4 e5", {LineCheck::Equal, LineCheck::Equal, LineCheck::Short}},
        {"second ply cannot be played",
         "e4 Ke7 Nf3 >C20 damaged",
         {LineCheck::Equal, LineCheck::LineError, LineCheck::LineError}},
        {"empty text", "", {LineCheck::LineError, LineCheck::LineError}},
        {"castling and en passant",
         "e4 Nf6 e5 d5 exd6 exd6 Nf3 Be7 Bc4 O-O O-O",
         {LineCheck::Equal, LineCheck::Equal, LineCheck::Equal, LineCheck::Equal, LineCheck::Equal,
          LineCheck::Equal, LineCheck::Equal, LineCheck::Equal, LineCheck::Equal, LineCheck::Equal,
          LineCheck::Equal, LineCheck::Short}},
    };
    std::vector<std::string> texts;
    for (const LineRow& row : rows) texts.push_back(row.text);
    ScriptedConsole console;
    const LinePositionStore store = StoreLinePositions(texts);
    ASSERT_EQ(store.lines.size(), rows.size());

    ErrorReporter reporter;
    Board board(reporter);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const LineRow& row = rows[k];
        for (std::size_t n = 1; n <= row.atPly.size(); ++n) {
            // The game's side: the line itself replayed to ply n as confirmation used to replay it,
            // or the initial position where the line has no position there.
            ReplayRec rec;
            rec.PlyLimit = static_cast<int16_t>(n);
            rec.Brd = 1;
            BoardSnapshot game{};
            if (ReplayMoveText(board, row.text, rec)) game = rec.FinalSnapshot;
            const int line = static_cast<int>(k) + 1;
            EXPECT_EQ(CheckLinePosition(store, line, static_cast<int>(n), game), row.atPly[n - 1])
                << row.name << ", ply " << n;
            if (row.atPly[n - 1] != LineCheck::Equal) continue;
            // Any other position differs: here, the position with the mover's pieces one ply back.
            BoardSnapshot other = game;
            std::swap(other[0], other[3 * 8]);  // a1 and a2
            std::swap(other[1], other[3 * 8 + 1]);
            if (other != game) {
                EXPECT_EQ(CheckLinePosition(store, line, static_cast<int>(n), other), LineCheck::Differs)
                    << row.name << ", ply " << n;
            }
        }
    }
}

// The changes stored for line k (0-based), from its offset to the end of its last ply.
std::vector<std::uint8_t> ChangesOf(const LinePositionStore& store, std::size_t k) {
    const StoredLine& line = store.lines[k];
    std::size_t end = line.offset;
    for (int n = 0; n < line.plies; ++n) end += 1 + 3 * std::size_t{store.changes[end]};
    return {store.changes.begin() + line.offset, store.changes.begin() + static_cast<std::ptrdiff_t>(end)};
}

// Many lines are stored in shares on several threads; every line is stored as it is on its own.
TEST(LinePositionsTest, ManyLinesAsEachAlone) {
    const std::vector<std::string> kinds = {"e4 e5 Nf3 >C40 King's knight",
                                            "d4 d5 c4 e6 Nc3 Nf6 Bg5 Be7",
                                            "e4 Ke7 Nf3 >C20 damaged",
                                            "",
                                            "e4 Nf6 e5 d5 exd6 exd6 Nf3 Be7 Bc4 O-O O-O",
                                            "c4"};
    std::vector<std::string> texts;
    for (std::size_t k = 0; k < 5000; ++k) texts.push_back(kinds[(k * 7 + k / 13) % kinds.size()]);
    const LinePositionStore store = StoreLinePositions(texts);
    ASSERT_EQ(store.lines.size(), texts.size());
    std::vector<LinePositionStore> alone;
    for (const std::string& kind : kinds) alone.push_back(StoreLinePositions({kind}));
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const std::size_t kind = (k * 7 + k / 13) % kinds.size();
        const LinePositionStore& one = alone[kind];
        EXPECT_EQ(store.lines[k].plies, one.lines[0].plies) << "line " << k;
        EXPECT_EQ(store.lines[k].failed, one.lines[0].failed) << "line " << k;
        EXPECT_EQ(ChangesOf(store, k), ChangesOf(one, 0)) << "line " << k;
    }
    EXPECT_EQ(store.initial, alone[0].initial);
}

// Choosing lines keeps each line's positions with it.
TEST(LinePositionsTest, SelectedLinesKeepTheirPositions) {
    ScriptedConsole console;
    const std::vector<std::string> texts = {"d4 d5", "e4 e5 Nf3", "c4"};
    const LinePositionStore store = StoreLinePositions(texts);
    const LinePositionStore chosen = SelectLinePositions(store, {2, 1});
    ASSERT_EQ(chosen.lines.size(), 2u);
    ErrorReporter reporter;
    Board board(reporter);
    ReplayRec rec;
    rec.PlyLimit = 3;
    rec.Brd = 1;
    ASSERT_TRUE(ReplayMoveText(board, texts[1], rec));
    EXPECT_EQ(CheckLinePosition(chosen, 2, 3, rec.FinalSnapshot), LineCheck::Equal);
    EXPECT_EQ(CheckLinePosition(chosen, 1, 3, rec.FinalSnapshot), LineCheck::Short);
    EXPECT_EQ(CheckLinePosition(chosen, 1, 1, rec.FinalSnapshot), LineCheck::Differs);
}

}  // namespace
}  // namespace kelmarix
