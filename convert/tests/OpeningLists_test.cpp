// Lists read whole for matching by position, and the codes a Line Master keeps: cut to three
// characters or whole.
#include "convert/OpeningLists.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chess/tests/ChessTestSupport.h"
#include "classify/tests/SharedData.h"
#include "console/ScriptedConsole.h"
#include "convert/EcoImport.h"

namespace kelmarix {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
std::string FixturePath(const std::string& name) {
    return std::string(KELMARIX_SOURCE_DIR) + "/convert/tests/fixtures/eco/" + name;
}

std::vector<std::string> Heads(const ImportResult& result) {
    std::vector<std::string> heads;
    for (const MasterLine& line : result.entries) heads.push_back(line.head.substr(0, line.head.find(' ')));
    return heads;
}

TEST(ExtendedCodesTest, TheImportKeepsTheListsCodesWholeOnlyWhenAsked) {
    ScriptedConsole console;
    const std::string text = ReadAll(FixturePath("small.eco"));
    EXPECT_EQ(Heads(ImportEcoList(console, text)),
              (std::vector<std::string>{"B12", "B12", "C20", "A04", "C65"}));
    EXPECT_EQ(Heads(ImportEcoList(console, text, kImportEntryLimit, CodeForm::Whole)),
              (std::vector<std::string>{"B12", "B12a", "C20", "A04a", "C65"}));
}

TEST(ExtendedCodesTest, HeadCodesOfEachForm) {
    const std::vector<std::tuple<const char*, CodeForm, std::optional<std::string>>> rows = {
        {"B12a1", CodeForm::Three, "B12"},     {"B12a1", CodeForm::Whole, "B12a1"},
        {"E99b2", CodeForm::Whole, "E99b2"},   {"A00t", CodeForm::Whole, "A00t"},
        {"C42/3", CodeForm::Whole, "C42"},     {"F00", CodeForm::Whole, std::nullopt},
        {"B1", CodeForm::Whole, std::nullopt},
    };
    for (const auto& [code, form, head] : rows) EXPECT_EQ(HeadCode(code, form), head) << code;
}

TEST(OpeningListsTest, EveryUsableEntryInListOrderWithItsWholeCode) {
    const std::optional<std::vector<OpeningLine>> lines =
        ReadOpeningLines(ReadAll(FixturePath("small.eco")), CodeForm::Whole);
    ASSERT_TRUE(lines);
    std::vector<std::string> codes;
    for (const OpeningLine& line : *lines) codes.push_back(line.code);
    // The start position has no moves; the repeated line stays (the index keeps the earlier); the
    // king walk stays here and is left out by the index, which replays it.
    EXPECT_EQ(codes, (std::vector<std::string>{"B12", "B12a", "C20", "C20a", "C20b", "A04a", "C65"}));
    EXPECT_EQ((*lines)[1].name, "Caro-Kann: Advance, Short Variation");
    EXPECT_EQ((*lines)[1].moves.size(), 11u);
    EXPECT_FALSE(ReadOpeningLines("; a Line Master\r\nB12 Caro-Kann\r\n1.e4 c6 1/2\r\n", CodeForm::Three));
}

TEST(OpeningListsTest, MergedListsDropALaterRepeatOfTheMoves) {
    std::vector<OpeningLine> lines = {{"C20", "Open", {"e4", "e5"}}, {"B00", "KP", {"e4"}}};
    MergeOpeningLines(lines, {{"C20x", "Open again", {"e4", "e5"}}, {"A00", "Polish", {"b4"}}});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].code, "A00");
    EXPECT_EQ(lines[0].name, "Open");
}

TEST(OpeningListsTest, TheWholeScidListCountsWithoutTheEntryLimit) {
    const std::string scid = "/usr/share/scid/data/scid.eco";
    if (!std::filesystem::exists(scid)) GTEST_SKIP() << "no " << scid << " (package scid-data)";
    const std::optional<std::vector<OpeningLine>> lines = ReadOpeningLines(ReadAll(scid), CodeForm::Whole);
    ASSERT_TRUE(lines);
    EXPECT_GT(lines->size(), kImportEntryLimit);
    const PositionIndex index(*lines);
    EXPECT_LT(index.LinesLeftOut(), 10);
    // The deepest entry of a code ending in letters is found by its position, whatever the order.
    std::size_t extended = 0;
    for (const OpeningLine& line : *lines) extended += line.code.size() > 3;
    EXPECT_GT(extended, lines->size() / 2);
    testing::ChessBench game;
    const PositionMatch match = MatchByPosition(game.board, index, {"c4", "e6", "d4", "Nf6", "Nc3", "Bb4"},
                                                kDefaultPositionPlies);  // 1.d4 order
    ASSERT_TRUE(match.found);
    EXPECT_EQ(index.Lines()[static_cast<std::size_t>(match.hit.line)].code.substr(0, 3), "E20");
    EXPECT_EQ(match.gamePly, 6);
}

// Positions of scid.eco where one entry ends and an earlier one of another code passes: the entry that
// ends there gives the code.
TEST(OpeningListsTest, ScidPositionsGetTheEntryThatEndsThere) {
    const std::string scid = "/usr/share/scid/data/scid.eco";
    if (!std::filesystem::exists(scid)) GTEST_SKIP() << "no " << scid << " (package scid-data)";
    const std::optional<std::vector<OpeningLine>> lines = ReadOpeningLines(ReadAll(scid), CodeForm::Whole);
    ASSERT_TRUE(lines);
    const PositionIndex index(*lines);
    const struct {
        std::vector<std::string> moves;
        const char* code;
        const char* line;
    } rows[] = {
        {{"d4", "Nf6", "c4", "g6"}, "E60", "1.d4 Nf6 2.c4 g6"},
        {{"d4", "Nf6", "c4", "g6", "Nc3"}, "E61", "1.d4 Nf6 2.c4 g6 3.Nc3"},
        {{"d4", "Nf6", "c4", "g6", "g3"}, "E60", "1.d4 Nf6 2.c4 g6 3.g3"},
        {{"d4", "Nf6", "c4", "g6", "Nc3", "Bg7", "e4", "d6", "Be2", "O-O", "Bg5", "c5", "d5", "e6", "Nf3",
          "h6", "Bh4", "exd5", "cxd5"},
         "E75",
         "1.d4 Nf6 2.c4 g6 3.Nc3 Bg7 4.e4 d6 5.Be2 O-O 6.Bg5 c5 7.d5 e6 8.Nf3 h6 9.Bh4 exd5 10.cxd5"},
    };
    for (const auto& row : rows) {
        testing::ChessBench game;
        const PositionMatch match = MatchByPosition(game.board, index, row.moves, kDefaultPositionPlies);
        ASSERT_TRUE(match.found) << row.line;
        EXPECT_EQ(index.Lines()[static_cast<std::size_t>(match.hit.line)].code.substr(0, 3), row.code)
            << row.line;
        EXPECT_EQ(index.LineMoves(match.hit.line, match.hit.plies), row.line);
        EXPECT_EQ(match.gamePly, static_cast<int>(row.moves.size())) << row.line;
    }
}

// The shared games against the shared lists: every game with moves finds a line, the position the
// match rests on is that of the line that ends or passes there (replayed apart and compared square by
// square), a passed position gives a code of its line's, and some games reach their line by another
// move order than the line's, some at a position that a line only passes.
TEST(OpeningListsTest, TheSharedGamesMatchByPosition) {
    const std::filesystem::path folder = testing::kSharedData / "pgn";
    if (!std::filesystem::exists(folder / "Tal.pgn")) GTEST_SKIP() << "no shared data";
    const std::optional<std::vector<OpeningLine>> lines =
        ReadOpeningLines(testing::SharedEcoLists(), CodeForm::Whole);
    ASSERT_TRUE(lines);
    const PositionIndex index(*lines);
    EXPECT_EQ(index.LinesLeftOut(), 0);
    int games = 0, matched = 0, transposed = 0, passedHits = 0;
    for (const char* file : {"Tal.pgn", "Marshall.pgn", "Fischer.pgn", "Capablanca.pgn", "London1851.pgn",
                             "Morphy.pgn", "tatamast22.pgn"}) {
        const GameTable table = testing::LoadGamesQuietly((folder / file).string());
        for (const GameEntry& game : table.Games) {
            if (game.Rejected) continue;
            std::vector<std::string> tokens;
            std::string error;
            const std::string_view moves = std::string_view(game.GameText).substr(game.MovesStart);
            if (!MoveTokensOf(moves, game.MovesLength, tokens, error)) continue;  // a forfeit
            ++games;
            testing::ChessBench replay;
            const PositionMatch match = MatchByPosition(replay.board, index, tokens, kDefaultPositionPlies);
            ASSERT_EQ(match.error, "") << file;
            if (!match.found) continue;
            ++matched;
            // The game's position at the matched ply and the line's at its ply (the end of a named
            // position's line, the ply of the line that passes a passed one), each replayed anew.
            testing::ChessBench gameBoard, lineBoard;
            for (int ply = 0; ply < match.gamePly; ++ply) PlaySanMove(gameBoard.board, tokens[ply]);
            const bool passed = match.hit.through >= 0;
            passedHits += passed;
            const OpeningLine& line =
                (*lines)[static_cast<std::size_t>(passed ? match.hit.through : match.hit.line)];
            const int linePlies = passed ? match.hit.throughPlies : match.hit.plies;
            for (int ply = 0; ply < linePlies; ++ply) PlaySanMove(lineBoard.board, line.moves[ply]);
            EXPECT_EQ(testing::Placement(gameBoard.board.Squares),
                      testing::Placement(lineBoard.board.Squares))
                << file << " " << line.code;
            EXPECT_EQ(gameBoard.board.SideToMove(), lineBoard.board.SideToMove()) << file;
            const std::string& code = (*lines)[static_cast<std::size_t>(match.hit.line)].code;
            EXPECT_EQ(code.substr(0, 3), line.code.substr(0, 3)) << file;
            bool sameOrder = match.gamePly == linePlies;
            for (int ply = 0; sameOrder && ply < linePlies; ++ply) sameOrder = tokens[ply] == line.moves[ply];
            transposed += !sameOrder;
        }
    }
    EXPECT_GT(games, 5000);
    EXPECT_EQ(matched, games);
    EXPECT_GT(transposed, 0);
    EXPECT_GT(passedHits, 0);
}

}  // namespace
}  // namespace kelmarix
