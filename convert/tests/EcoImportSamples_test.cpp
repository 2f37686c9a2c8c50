// The sample games shipped for a first run: every game replays in full on the board.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/ErrorReporter.h"
#include "chess/Attacks.h"
#include "chess/Board.h"
#include "chess/San.h"
#include "console/ScriptedConsole.h"
#include "convert/EcoSources.h"

namespace kelmarix {
namespace {

// Splits a PGN text file into games and plays each one out on a shared board. ReadGames gathers
// tags and move text line by line, SplitMoveText turns the move text into tokens, and the test
// feeds these to PlaySanMove after a reset. The outcome is checked three ways: result tag against
// terminator, ply count against token count and, after a mating last move, the position against
// the winner.
struct SampleGame {
    std::string white, black, result, terminator;
    std::vector<std::string> moves;
};

// Splits the PGN text into games: tag lines, then move text up to the result.
std::vector<SampleGame> ReadGames(const std::string& text) {
    std::vector<SampleGame> games;
    std::string moveText;
    // Closes the game being gathered. It runs at each Event tag and once more after the loop, as
    // no tag follows the last game; at the first Event tag there is no game yet, so it returns at
    // once.
    auto finish = [&] {
        if (games.empty()) return;
        games.back().moves = SplitMoveText(moveText);
        const std::size_t end = moveText.find_last_not_of(" \r\n");
        // For "e4 e5 1-0 " end is 8 and start is 5, so the three characters from 6 on give 1-0.
        const std::size_t start = moveText.find_last_of(' ', end);
        games.back().terminator = moveText.substr(start + 1, end - start);
        moveText.clear();
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        const std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        if (line.rfind("[Event ", 0) == 0) {
            finish();
            games.emplace_back();
        }
        auto value = [&line] {
            return line.substr(line.find('"') + 1, line.rfind('"') - line.find('"') - 1);
        };
        if (line.rfind("[White ", 0) == 0) games.back().white = value();
        if (line.rfind("[Black ", 0) == 0) games.back().black = value();
        if (line.rfind("[Result ", 0) == 0) games.back().result = value();
        if (!line.empty() && line[0] != '[') moveText += line + " ";
    }
    finish();
    return games;
}

TEST(SampleGames, EveryGameReplaysToItsResult) {
    std::ifstream in(std::string(KELMARIX_SOURCE_DIR) + "/samples/Trial.txt", std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    const std::vector<SampleGame> games = ReadGames(text);
    // An unreadable file gives no games, and the loop below would then pass without checking
    // anything.
    EXPECT_GE(games.size(), 10u);

    ScriptedConsole console;
    ErrorReporter reporter;
    Board board(reporter);
    for (const SampleGame& game : games) {
        const std::string label = game.white + " - " + game.black;
        EXPECT_EQ(game.terminator, game.result) << label;
        EXPECT_GE(game.moves.size(), 20u) << label;
        board.ResetToStart();
        for (std::size_t ply = 1; ply <= game.moves.size(); ++ply) {
            const std::string& token = game.moves[ply - 1];
            // A refused move ends the test, since the tokens after it would be played from the
            // wrong position.
            ASSERT_TRUE(PlaySanMove(board, token).played) << label << ": ply " << ply << " (" << token << ")";
        }
        EXPECT_EQ(board.PlyCount, static_cast<int>(game.moves.size())) << label;
        // A game that ends in a mate sign ends in mate, won by the side that gave it.
        if (game.moves.back().ends_with('#')) {
            EXPECT_TRUE(IsCheckmated(board, board.SideToMove())) << label;
            // The side to move is the one mated, so Black to move means that White won.
            EXPECT_EQ(game.result, board.SideToMove() == kBlack ? "1-0" : "0-1") << label;
        }
    }
}

}  // namespace
}  // namespace kelmarix
