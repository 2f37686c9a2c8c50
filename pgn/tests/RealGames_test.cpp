// RealGames_test.cpp
// Replays the games of the shared PGN collections through PlaySanMove: every move of every game must
// play, and deliberately broken versions of real moves must be refused without touching the position.
// The games are read and tokenised as the program reads them: the game file reader cuts the file
// into games and the move-text filter cuts each move text into its SAN tokens.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/MiscUnit.h"
#include "chess/PositionHash.h"
#include "chess/San.h"
#include "chess/tests/ChessTestSupport.h"
#include "files/FileSystem.h"
#include "pgn/GameFile.h"
#include "pgn/MoveText.h"

namespace kelmarix {
namespace {

namespace fs = std::filesystem;
using testing::ChessBench;
using testing::Placement;
using testing::PlayMoves;

struct PgnGame {
    std::vector<std::string> tokens;
    bool setUp = false;     // starts from a [FEN] position
    bool nullMove = false;  // the move text holds a null move; tokens stop before it
    int number = 0;         // game number in its file
};

// The SAN tokens of a game's move text: comments, variations, glyphs and move numbers filtered out.
// A null move ("Z0", "--") is no chess move: the replayable part of the game ends before it.
void Tokenise(const GameEntry& entry, PgnGame& game) {
    ReplayRec rec;
    rec.OptionText = "CarAnnNum";
    rec.MoveTextLength = entry.MovesLength;
    std::string filtered;
    if (entry.MovesLength == 0 ||
        !FilterMoveText(std::string_view(entry.GameText).substr(static_cast<std::size_t>(entry.MovesStart)),
                        rec, filtered)) {
        return;
    }
    std::size_t at = 0;
    while (at < filtered.size()) {
        std::size_t end = filtered.find(' ', at);
        if (end == std::string::npos) end = filtered.size();
        const std::string token = filtered.substr(at, end - at);
        at = end + 1;
        if (token == "Z0" || token == "--") {
            game.nullMove = true;
            return;
        }
        game.tokens.push_back(token);
    }
}

// The games of a file that the reader accepts; a rejected game (one without move 1, such as a
// forfeit) is no game to replay.
std::vector<PgnGame> ReadPgn(const fs::path& path) {
    std::vector<PgnGame> games;
    TextLineReader lines;
    if (!lines.Open(path.string())) return games;
    GameReader reader(lines);
    int number = 0;
    while (!reader.AtEnd()) {
        GameEntry entry;
        if (reader.ReadOneGame(entry) == GameFailure::NothingLeft) continue;
        ++number;
        if (entry.Rejected) continue;
        PgnGame game;
        game.number = number;
        const std::string_view tags = std::string_view(entry.GameText).substr(0, entry.MovesStart);
        game.setUp =
            tags.find("[FEN ") != std::string_view::npos || tags.find("[SetUp ") != std::string_view::npos;
        Tokenise(entry, game);
        games.push_back(std::move(game));
    }
    return games;
}

std::vector<fs::path> PgnFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".pgn") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

fs::path DataFolder() {
    return fs::path(KELMARIX_SHARED_DATA) / "pgn";
}

void ReplayFolder(const fs::path& folder, int plyLimit) {
    ChessBench b;
    int games = 0, plies = 0;
    std::vector<std::string> refusals;
    for (const fs::path& file : PgnFiles(folder)) {
        for (const PgnGame& game : ReadPgn(file)) {
            if (game.setUp) continue;
            ++games;
            b.board.ResetToStart();
            const int n = std::min<int>(plyLimit, static_cast<int>(game.tokens.size()));
            for (int i = 0; i < n; ++i) {
                const SanResult r = PlaySanMove(b.board, game.tokens[i]);
                if (!r.played || r.plyCount != i + 1) {
                    refusals.push_back(file.filename().string() + " game " + std::to_string(game.number) +
                                       " ply " + std::to_string(i + 1) + " '" + game.tokens[i] + "' code " +
                                       std::to_string(r.code));
                    break;
                }
                ++plies;
            }
        }
    }
    std::string shown;
    for (std::size_t i = 0; i < refusals.size() && i < 20; ++i) shown += refusals[i] + "\n";
    EXPECT_TRUE(refusals.empty()) << refusals.size() << " games with a refused move:\n" << shown;
    EXPECT_GT(games, 0) << "no games read from " << folder;
    std::cout << folder.filename() << ": " << games << " games, " << plies << " plies\n";
}

TEST(RealGames, FirstSixtyPliesOfEveryGamePlay) {
    if (!fs::exists(DataFolder())) GTEST_SKIP() << "no shared data";
    ReplayFolder(DataFolder(), 60);
}

TEST(RealGames, WholeGamesUpToTheHistoryPlay) {
    if (!fs::exists(DataFolder())) GTEST_SKIP() << "no shared data";
    ReplayFolder(DataFolder(), kMoveHistoryPlies);
}

TEST(RealGames, EdgeFilesPlay) {
    if (!fs::exists(DataFolder() / "edge")) GTEST_SKIP() << "no shared data";
    ReplayFolder(DataFolder() / "edge", kMoveHistoryPlies);
}

TEST(RealGames, NullMoveIsRefused) {
    ChessBench b;
    for (const char* token : {"Z0", "--"}) {
        const SanResult r = PlaySanMove(b.board, token);
        EXPECT_FALSE(r.played) << token;
        EXPECT_EQ(r.code, 1) << token;
    }
}

// A game in coordinate notation has no move numbers, so the reader rejects it (no move 1); its moves
// are read from the lines kept for writing it back, and every one plays.
TEST(RealGames, CoordinateNotationGamePlays) {
    const fs::path file = DataFolder() / "edge" / "uci-moves.pgn";
    if (!fs::exists(file)) GTEST_SKIP() << "no shared data";
    TextLineReader lines;
    ASSERT_TRUE(lines.Open(file.string()));
    GameReader reader(lines);
    GameEntry entry;
    ASSERT_EQ(reader.ReadOneGame(entry), GameFailure::NoMoveOne);
    std::string moves;
    for (std::size_t at = 0; at < entry.RawLines.size();) {
        const std::size_t end = entry.RawLines.find("\r\n", at);
        const std::string line = entry.RawLines.substr(at, end - at);
        if (!line.empty() && line[0] != '[') moves += line + " ";
        at = end + 2;
    }
    ReplayRec rec;
    rec.OptionText = "TrmAnn";
    std::string filtered;
    ASSERT_TRUE(FilterMoveText(Tidied(moves), rec, filtered)) << rec.ErrorText;
    ChessBench b;
    int plies = 0;
    for (std::size_t at = 0; at <= filtered.size();) {
        std::size_t end = filtered.find(' ', at);
        if (end == std::string::npos) end = filtered.size();
        const std::string token = filtered.substr(at, end - at);
        ASSERT_TRUE(PlaySanMove(b.board, token).played) << "ply " << plies + 1 << " '" << token << "'";
        ++plies;
        at = end + 1;
    }
    EXPECT_GT(plies, 100);
}

// Broken versions of the real move at ply 12 of each game: each is refused, the position unchanged.
TEST(RealGames, BrokenTokensAreRefused) {
    if (!fs::exists(DataFolder())) GTEST_SKIP() << "no shared data";
    ChessBench b;
    int tried = 0;
    for (const PgnGame& game : ReadPgn(DataFolder() / "Morphy.pgn")) {
        if (game.setUp || game.tokens.size() < 12) continue;
        b.board.ResetToStart();
        for (int i = 0; i < 11; ++i) ASSERT_TRUE(PlaySanMove(b.board, game.tokens[i]).played) << game.number;
        const std::string real = game.tokens[11];
        const bool checks = real.find_first_of("+#") != std::string::npos;
        std::vector<std::pair<std::string, uint16_t>> broken;
        if (!checks) broken.push_back({real + "+", 20});
        if (!checks) broken.push_back({real + "++", 20});
        if (real[0] >= 'N' && real[0] <= 'R' && real[0] != 'O') {
            std::string lower = real;
            lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
            broken.push_back({lower, 1});
        }
        if (real[0] >= 'a' && real[0] <= 'h') broken.push_back({"P" + real, 1});
        broken.push_back({"Z" + real, 1});
        broken.push_back({real + "!+", 1});
        const BoardSnapshot before = TakeSnapshot(b.board, false);
        for (const auto& [token, code] : broken) {
            const SanResult r = PlaySanMove(b.board, token);
            EXPECT_FALSE(r.played) << "game " << game.number << " '" << token << "' (real " << real << ")";
            if (!r.played) {
                EXPECT_EQ(r.code, code) << "game " << game.number << " '" << token << "'";
            }
            EXPECT_EQ(r.plyCount, 11);
            EXPECT_EQ(TakeSnapshot(b.board, false), before) << token;
            ++tried;
        }
        EXPECT_TRUE(PlaySanMove(b.board, real).played) << real;
    }
    EXPECT_GT(tried, 0);
}

// Short real games: the placement after the last move, worked out by hand from the score.
TEST(RealGames, FinalPlacementsMatchTheScore) {
    struct Row {
        const char* name;
        const char* moves;
        const char* placement;
    };
    const Row rows[] = {
        {"scholar's mate", "e4 e5 Bc4 Nc6 Qh5 Nf6 Qxf7#",
         "r1bqkb1r/pppp1Qpp/2n2n2/4p3/2B1P3/8/PPPP1PPP/RNB1K1NR"},
        {"fool's mate", "f3 e5 g4 Qh4#", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR"},
        {"Legal's mate", "e4 e5 Nf3 d6 Bc4 Bg4 Nc3 g6 Nxe5 Bxd1 Bxf7+ Ke7 Nd5#",
         "rn1q1bnr/ppp1kB1p/3p2p1/3NN3/4P3/8/PPPP1PPP/R1BbK2R"},
    };
    for (const Row& r : rows) {
        ChessBench b;
        ASSERT_EQ(PlayMoves(b.board, r.moves), "") << r.name;
        EXPECT_EQ(Placement(b.board.Squares), r.placement) << r.name;
    }
}

}  // namespace
}  // namespace kelmarix
