// RealGames_test.cpp
// Replays the games of the shared PGN collections through PlaySanMove: every move of every game must
// play, and deliberately broken versions of real moves must be refused without touching the position.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chess/PositionHash.h"
#include "chess/San.h"
#include "chess/tests/ChessTestSupport.h"

namespace kelmarix {
namespace {

namespace fs = std::filesystem;
using testing::ChessBench;
using testing::Placement;
using testing::PlayMoves;

// Turns PGN text into lists of SAN tokens and plays them on a board that is reset to the start
// position for each game. ReadPgn splits a file into PgnGame records, PgnFiles gives the files in
// a fixed order, and ReplayFolder gathers refusals so that one run reports on a whole folder.
// Other tests feed null or altered moves, with snapshots taken around the altered ones, or compare
// final placements with known ones. Tests that need the shared files check for their folder first,
// because listing a missing folder throws.
struct PgnGame {
    std::vector<std::string> tokens;
    bool setUp = false;     // starts from a [FEN] position
    bool nullMove = false;  // the move text holds a null move; tokens stop before it
    int line = 0;           // line of its first tag
};

bool IsResult(const std::string& t) {
    return t == "1-0" || t == "0-1" || t == "1/2-1/2" || t == "*";
}

// A small reader of PGN move text: tag lines, {comments}, ;comments, (variations), $NAGs, move
// numbers and results are skipped; what is left are the SAN tokens.
std::vector<PgnGame> ReadPgn(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<PgnGame> games;
    PgnGame game;
    bool inMoves = false;
    // Both depths outlive a line, so comments and variations may span several. A "{" inside a
    // comment is skipped like other text, so braceDepth never exceeds 1.
    int braceDepth = 0, parenDepth = 0, lineNumber = 0;
    std::string line;
    auto finish = [&] {
        // A game counts once it has a token or a tag line; without this test an empty file would
        // yield one empty game.
        if (!game.tokens.empty() || game.line != 0) games.push_back(game);
        game = PgnGame{};
        inMoves = false;
    };
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (lineNumber == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);  // UTF-8 byte-order mark
        if (braceDepth == 0 && !line.empty() && line[0] == '[') {
            // inMoves turns true only when a token is stored, so consecutive tag lines stay with
            // one game and the first tag after moves opens the next.
            if (inMoves) finish();
            if (game.line == 0) game.line = lineNumber;
            if (line.rfind("[FEN ", 0) == 0 || line.rfind("[SetUp ", 0) == 0) game.setUp = true;
            continue;
        }
        std::string token;
        auto flush = [&] {
            if (token.empty()) return;
            std::size_t dots = token.find_first_not_of("0123456789");
            // "12.e4" has its first non-digit at 2 and becomes "e4"; "12..." becomes empty. "1-0"
            // stops at a "-", not a dot, and stays whole for IsResult.
            if (dots != std::string::npos && dots > 0 && token[dots] == '.') {
                const std::size_t move = token.find_first_not_of('.', dots);
                token = move == std::string::npos ? std::string() : token.substr(move);
            }
            // A null move ("Z0", "--") is no chess move: the replayable part of the game ends before it.
            if (token == "Z0" || token == "--") game.nullMove = true;
            // nullMove stays set until the game is finished, so the null move and all tokens after
            // it are dropped.
            if (!token.empty() && token[0] != '$' && !IsResult(token) && !game.nullMove) {
                game.tokens.push_back(token);
                inMoves = true;
            }
            token.clear();
        };
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (braceDepth > 0) {
                if (c == '}') --braceDepth;
                continue;
            }
            if (c == '{') {
                // Text may touch the brace: in "e4{good}" the move is stored before the comment
                // begins.
                flush();
                ++braceDepth;
            } else if (c == ';') {
                // Leaves only the loop over the line; a token directly before the ";" is still
                // stored by the flush after the loop.
                break;
            } else if (c == '(') {
                // The token must be stored before the depth rises, since it belongs to the main
                // line; characters inside parentheses are not collected.
                flush();
                ++parenDepth;
            } else if (c == ')') {
                flush();
                // A stray ")" must not push the depth below zero, or the test for depth 0 would
                // fail and later moves would be lost.
                if (parenDepth > 0) --parenDepth;
            } else if (c == ' ' || c == '\t') {
                flush();
            } else if (parenDepth == 0) {
                token += c;
            }
        }
        flush();
    }
    // The last game has no following tag line to close it.
    finish();
    return games;
}

std::vector<fs::path> PgnFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".pgn") files.push_back(entry.path());
    }
    // Directory iteration has no specified order; sorting keeps the refusal list the same from run
    // to run. Subfolders are not entered, so the "edge" folder needs a replay of its own.
    std::sort(files.begin(), files.end());
    return files;
}

fs::path DataFolder() {
    return fs::path(KELMARIX_SHARED_DATA) / "pgn";
}

// Plays at most plyLimit tokens of each game and skips games with their own start position. A game
// is dropped at its first refusal, because later tokens assume that move, so refusals holds at
// most one entry per game.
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
                // i counts from 0, so after token i the board must report i + 1 plies; a move
                // reported as played without advancing the count is a refusal too.
                if (!r.played || r.plyCount != i + 1) {
                    refusals.push_back(file.filename().string() + " line " + std::to_string(game.line) +
                                       " ply " + std::to_string(i + 1) + " '" + game.tokens[i] + "' code " +
                                       std::to_string(r.code));
                    break;
                }
                ++plies;
            }
        }
    }
    std::string shown;
    // Only the first 20 refusals are printed, while the message still gives the full number.
    for (std::size_t i = 0; i < refusals.size() && i < 20; ++i) shown += refusals[i] + "\n";
    EXPECT_TRUE(refusals.empty()) << refusals.size() << " games with a refused move:\n" << shown;
    // Without this check a folder with no usable games would pass.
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

// Broken versions of the real move at ply 12 of each game: each is refused, the position unchanged.
TEST(RealGames, BrokenTokensAreRefused) {
    if (!fs::exists(DataFolder())) GTEST_SKIP() << "no shared data";
    ChessBench b;
    int tried = 0;
    for (const PgnGame& game : ReadPgn(DataFolder() / "Morphy.pgn")) {
        // The broken tokens are made from tokens[11], Black's sixth move, so a game needs at least
        // 12 tokens.
        if (game.setUp || game.tokens.size() < 12) continue;
        b.board.ResetToStart();
        for (int i = 0; i < 11; ++i) ASSERT_TRUE(PlaySanMove(b.board, game.tokens[i]).played) << game.line;
        const std::string real = game.tokens[11];
        const bool checks = real.find_first_of("+#") != std::string::npos;
        std::vector<std::pair<std::string, uint16_t>> broken;
        // Code 20 is a check mark on a move that gives no check, so moves already marked with "+"
        // or "#" are left out.
        if (!checks) broken.push_back({real + "+", 20});
        if (!checks) broken.push_back({real + "++", 20});
        // The range N to R covers knights, queens and rooks, with castling's O taken out. Bishops
        // fall outside it: "Bxc3" in lower case would read as a capture by the b-pawn.
        if (real[0] >= 'N' && real[0] <= 'R' && real[0] != 'O') {
            std::string lower = real;
            lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
            broken.push_back({lower, 1});
        }
        if (real[0] >= 'a' && real[0] <= 'h') broken.push_back({"P" + real, 1});
        broken.push_back({"Z" + real, 1});
        broken.push_back({real + "!+", 1});
        // Marks are kept (false), so a refused token that changed only a mark would be noticed as
        // well.
        const BoardSnapshot before = TakeSnapshot(b.board, false);
        for (const auto& [token, code] : broken) {
            const SanResult r = PlaySanMove(b.board, token);
            EXPECT_FALSE(r.played) << "line " << game.line << " '" << token << "' (real " << real << ")";
            if (!r.played) {
                EXPECT_EQ(r.code, code) << "line " << game.line << " '" << token << "'";
            }
            EXPECT_EQ(r.plyCount, 11);
            EXPECT_EQ(TakeSnapshot(b.board, false), before) << token;
            ++tried;
        }
        // The real move must still play after all the refusals, which also tests board state that
        // the snapshot does not hold.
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
        // The expected placement does not come from the move code, so this checks PlayMoves
        // itself, which other tests use as their reference.
        EXPECT_EQ(Placement(b.board.Squares), r.placement) << r.name;
    }
}

}  // namespace
}  // namespace kelmarix
