// Matching by position: the exact key (placement, side to move, castling rights, a takable en passant
// square), the index of the named and passed positions of a list, and the matching of games,
// transposed or set up.
#include "classify/PositionIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "chess/Fen.h"
#include "chess/tests/ChessTestSupport.h"
#include "classify/tests/SharedData.h"
#include "pgn/SetUpPosition.h"

namespace kelmarix {
namespace {

using testing::ChessBench;

// Checks position keys, the refusal of bad FEN texts, and the index and game matching built on
// those keys. Tokens and KeyAfter turn short move texts or FENs into moves and keys, which the
// tables of rows compare. The board carries the state: a test sets it up or plays moves on it
// first, and the key or the match then starts from the position it holds.
std::vector<std::string> Tokens(std::string_view moves) {
    std::istringstream in{std::string(moves)};
    std::vector<std::string> tokens;
    std::string token;
    while (in >> token) {
        // Cuts through the last dot, so "2.Nf3" becomes "Nf3" and "e4" stays as it is; a bare "1."
        // or "1..." becomes empty and is dropped below.
        const std::size_t dot = token.find_last_of('.');
        if (dot != std::string::npos) token.erase(0, dot + 1);
        if (!token.empty()) tokens.push_back(token);
    }
    return tokens;
}

// The key after the moves, from the initial position or, when the text starts with "fen:", the FEN.
PositionKey KeyAfter(std::string_view start) {
    ChessBench bench;
    if (start.starts_with("fen:")) {
        // The result holds a reason only when the FEN is refused, so an empty one means the
        // position was set up.
        const auto error = SetUpFromFen(bench.board, start.substr(4));
        EXPECT_FALSE(error) << start << ": " << error.value_or("");
    } else {
        for (const std::string& token : Tokens(start)) {
            EXPECT_TRUE(PlaySanMove(bench.board, token).played) << start << ": " << token;
        }
    }
    return KeyOfPosition(bench.board);
}

// Both a and b are texts for KeyAfter: moves from the initial position, or a FEN after "fen:".
struct KeyRow {
    const char* name;
    const char* a;
    const char* b;
    bool equal;
};

TEST(PositionKeyTest, SamePositionExactlyWhenPlacementSideRightsAndTakablePassantAgree) {
    // In the exposed king row, exd6 would take both pawns off the fifth rank and open it from the
    // rook on h5 to the king on a5. The capture is therefore illegal, and the key must equal the
    // one without an en passant square.
    const std::vector<KeyRow> rows = {
        {"two move orders to one position", "1.d4 Nf6 2.c4 e6 3.Nc3", "1.c4 e6 2.Nc3 Nf6 3.d4", true},
        {"the same placement, the other side to move", "1.e4 e5", "1.e3 e5 2.e4", false},
        {"a double step that no pawn can take is no en passant square", "1.e4 e5", "1.e3 e6 2.e4 e5", true},
        {"a double step that a pawn can take", "1.e4 Nf6 2.e5 d5", "1.e3 d6 2.e4 Nf6 3.e5 d5", false},
        {"an en passant capture that would expose the king does not count",
         "fen:4k3/8/8/K2pP2r/8/8/8/8 w - d6", "fen:4k3/8/8/K2pP2r/8/8/8/8 w - -", true},
        {"an en passant capture that is legal counts", "fen:4k3/8/8/3pP3/8/8/8/4K3 w - d6",
         "fen:4k3/8/8/3pP3/8/8/8/4K3 w - -", false},
        {"a rook that went out and back has lost its right", "1.Nf3 Nf6", "1.Nf3 Nf6 2.Rg1 Rg8 3.Rh1 Rh8",
         false},
        {"knights out and back keep every right", "1.Nf3 Nf6", "1.Nf3 Nf6 2.Ng1 Ng8 3.Nf3 Nf6", true},
        {"a right without its rook is no right", "fen:r3k2r/8/8/8/8/8/8/R3K3 w KQkq -",
         "fen:r3k2r/8/8/8/8/8/8/R3K3 w Qkq -", true},
        {"castling rights given by a set-up position", "fen:r3k2r/8/8/8/8/8/8/R3K2R w KQkq -",
         "fen:r3k2r/8/8/8/8/8/8/R3K2R w Kkq -", false},
        {"a set-up start equal to a played position",
         "fen:rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2", "1.e4 e5", true},
    };
    for (const KeyRow& row : rows) {
        // Comparing the two truth values tests the unequal rows as strictly as the equal ones: a
        // key that ignored castling rights would fail here.
        EXPECT_EQ(KeyAfter(row.a) == KeyAfter(row.b), row.equal) << row.name;
    }
}

// Trying the en passant capture leaves the board as it was: the capture itself and later moves play.
TEST(PositionKeyTest, TheTriedCaptureLeavesTheBoardAsItWas) {
    ChessBench bench;
    for (const std::string& token : Tokens("1.e4 Nf6 2.e5 d5"))
        ASSERT_TRUE(PlaySanMove(bench.board, token).played);
    // Taken after 2...d5, when exd6 is possible, so that computing the key has a capture to try
    // and take back.
    const SquareArray before = bench.board.Squares;
    EXPECT_EQ(PassantFileOf(KeyOfPosition(bench.board)), 'd');
    EXPECT_EQ(bench.board.Squares, before);
    EXPECT_TRUE(bench.board.KeptInStep());
    // The first move is the very capture that was tried. Computing the key again after each move
    // would let any leftover of a trial show up as a later move that does not play.
    for (const std::string& token : Tokens("3.exd6 exd6 4.Bd3 Be7 5.Bxh7")) {
        EXPECT_TRUE(PlaySanMove(bench.board, token).played) << token;
        KeyOfPosition(bench.board);
    }
}

TEST(PositionKeyTest, RightsAndPassantFileReadBack) {
    const PositionKey key = KeyAfter("1.e4 Nf6 2.e5 d5");
    EXPECT_EQ(PassantFileOf(key), 'd');
    // The first two entries are White's rights and the last two Black's, as the king move below
    // shows by clearing only the first pair.
    EXPECT_EQ(CastlingRightsOf(key), (std::array<bool, 4>{true, true, true, true}));
    const PositionKey later = KeyAfter("1.e4 Nf6 2.e5 d5 3.Ke2");
    // The chance to take en passant lasts one move; after 3.Ke2 it is gone and the file reads 0.
    EXPECT_EQ(PassantFileOf(later), 0);
    EXPECT_EQ(CastlingRightsOf(later), (std::array<bool, 4>{false, false, true, true}));
}

// The placement that a key stands for, one piece code and colour per square, against the squares.
void ExpectKeyShowsTheSquares(const PositionKey& key, const Board& board, const std::string& where) {
    for (int s = 0; s < 64; ++s) {
        int piece = 0;
        for (int b = 0; b < 3; ++b)
            piece |= static_cast<int>(key.placement[static_cast<std::size_t>(b)] >> s & 1) << b;
        EXPECT_EQ(piece, board.Squares[3 * s]) << where << ", square " << s;
        const bool black = (key.placement[3] >> s & 1) != 0;
        EXPECT_EQ(black, piece != kNoPiece && board.Squares[3 * s + 1] == kBlack)
            << where << ", square " << s;
    }
}

// The key read from the board's sets is the key of the walk over its squares, and both show the
// squares, on every position that the table reaches and on boards that are not Regular.
TEST(PositionKeyTest, TheSetsGiveTheKeyOfTheWalkOverTheSquares) {
    const std::vector<const char*> rows = {
        "",
        "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6 5.O-O Be7 6.Re1 b5 7.Bb3 d6 8.c3 O-O",
        "1.e4 Nf6 2.e5 d5",                        // a takable en passant square
        "1.e4 Nf6 2.e5 d5 3.exd6 exd6 4.Bd3 Be7",  // taken
        "1.e4 e5",                                 // a double step that no pawn can take
        "1.a4 h5 2.a5 b5",                         // takable on the a-file edge
        "1.d4 e5 2.dxe5 f6 3.exf6 Nh6 4.fxg7 Bc5 5.gxh8=Q+ Ke7 6.Qxh7",  // a promotion
        "1.Nf3 Nf6 2.Rg1 Rg8 3.Rh1 Rh8",                                 // rights lost
        "fen:4k3/8/8/K2pP2r/8/8/8/8 w - d6",  // a capture that would expose the king
        "fen:4k3/8/8/3pP3/8/8/8/4K3 w - d6",
        "fen:r3k2r/8/8/8/8/8/8/R3K3 b KQkq -",
        "fen:4k3/8/8/8/4Pp2/8/8/4K3 b - e3",  // black takes en passant
    };
    for (const char* row : rows) {
        ChessBench bench;
        if (std::string_view(row).starts_with("fen:")) {
            ASSERT_FALSE(SetUpFromFen(bench.board, std::string_view(row).substr(4))) << row;
        }
        std::vector<std::string> tokens =
            std::string_view(row).starts_with("fen:") ? std::vector<std::string>{} : Tokens(row);
        for (std::size_t ply = 0; ply <= tokens.size(); ++ply) {
            if (ply > 0) {
                ASSERT_TRUE(PlaySanMove(bench.board, tokens[ply - 1]).played) << row << ": " << ply;
            }
            ASSERT_TRUE(bench.board.Regular()) << row;
            const PositionKey walked = KeyOfPositionByScan(bench.board);
            EXPECT_EQ(KeyOfPosition(bench.board), walked) << row << ", ply " << ply;
            ExpectKeyShowsTheSquares(walked, bench.board, std::string(row) + ", ply " + std::to_string(ply));
        }
    }
    // Boards set square by square: two white kings; a passant mark off ranks 3 and 6; a piece code
    // beyond the king's; two kings of a colour around a takable pawn (none of them Regular); and two
    // passant marks on a Regular board, of which the walk takes the later.
    const std::vector<std::vector<std::pair<int, Square>>> irregular = {
        {{27, Square{kKing, kWhite, 0}}},
        {{28, Square{kNoPiece, kBlack, 1}}},
        {{20, Square{kCastlingMove, kWhite, 0}}},
        {{44, Square{kNoPiece, kBlack, 1}},
         {36, Square{kPawn, kBlack, 0}},
         {35, Square{kPawn, kWhite, 0}},
         {7, Square{kKing, kBlack, 0}}},
        {{20, Square{kNoPiece, kWhite, 1}},
         {43, Square{kNoPiece, kBlack, 1}},
         {35, Square{kPawn, kBlack, 0}},
         {36, Square{kPawn, kWhite, 0}}},
    };
    for (std::size_t r = 0; r < irregular.size(); ++r) {
        ChessBench bench;
        for (const auto& [s, square] : irregular[r]) bench.board.PutAt(s, square);
        const PositionKey walked = KeyOfPositionByScan(bench.board);
        EXPECT_EQ(KeyOfPosition(bench.board), walked) << "board " << r;
        ExpectKeyShowsTheSquares(walked, bench.board, "board " + std::to_string(r));
    }
}

// The shared games: at every ply, the key from the sets is the walk's; and the tokens cut to a
// number of plies are the first tokens of the whole move text.
TEST(PositionKeyTest, TheSharedGamesKeyAlikeBothWays) {
    const std::filesystem::path folder = testing::kSharedData / "pgn";
    if (!std::filesystem::exists(folder / "Tal.pgn")) GTEST_SKIP() << "no shared data";
    int positions = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".pgn") continue;
        const GameTable table = testing::LoadGamesQuietly(entry.path().string());
        for (const GameEntry& game : table.Games) {
            if (game.Rejected) continue;
            const std::string_view moves = std::string_view(game.GameText).substr(game.MovesStart);
            std::vector<std::string> tokens, cut;
            std::string error, cutError;
            const bool ok = MoveTokensOf(moves, game.MovesLength, tokens, error);
            for (const int plies : {1, 7, kDefaultPositionPlies}) {
                EXPECT_EQ(MoveTokensOf(moves, game.MovesLength, cut, cutError, false, plies), ok);
                EXPECT_EQ(cutError, error);
                const std::size_t kept = std::min(tokens.size(), static_cast<std::size_t>(plies));
                EXPECT_EQ(cut, std::vector<std::string>(tokens.begin(), tokens.begin() + kept));
            }
            if (!ok) continue;
            ChessBench bench;
            for (const std::string& token : tokens) {
                if (!PlaySanMove(bench.board, token).played) break;
                ++positions;
                ASSERT_EQ(KeyOfPosition(bench.board), KeyOfPositionByScan(bench.board))
                    << entry.path() << ": " << game.GameText.substr(0, 120);
            }
        }
    }
    EXPECT_GT(positions, 100000);
}

TEST(FenTest, BadPositionsAreRefusedAndLeaveTheInitialPosition) {
    // Each row has one fault to be named. The rank "4K2" adds up to 4 + 1 + 2 = 7 squares, and e3
    // is the wrong rank with White to move, because Black's double step passes over the sixth.
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"", "an empty position"},
        {"8/8/8/8/8/8/8/8 w - -", "not one king of each colour"},
        {"4k3/8/8/8/8/8/8/4K3 x - -", "side to move x is neither w nor b"},
        {"4k3/8/8/8/8/8/8/4K2 w - -", "the placement does not hold 8 ranks of 8 squares"},
        {"4k3/8/8/8/8/8/8/4K3X w - -", "unknown piece letter X"},
        {"4k3/8/8/8/8/8/8/P3K3 w - -", "a pawn on the first or last rank"},
        {"4k3/8/8/8/8/8/8/4K3 w - e6", "no pawn passed over the en passant square e6"},
        {"4k3/8/8/8/8/8/8/4K3 w - e3", "en passant square e3 not on the right rank"},
        {"4k3/8/8/8/8/8/8/4K3 w Z -", "castling rights Z not read"},
    };
    for (const auto& [fen, reason] : rows) {
        ChessBench bench;
        // Moves the board off the initial position first, so the checks below show that a refused
        // FEN resets it and does not merely leave it untouched.
        PlaySanMove(bench.board, "e4");
        // An accepted FEN turns into the text "accepted", which equals none of the reasons and so
        // fails the row.
        EXPECT_EQ(SetUpFromFen(bench.board, fen).value_or("accepted"), reason) << fen;
        EXPECT_EQ(testing::Placement(bench.board.Squares), std::string(kInitialPlacement)) << fen;
        EXPECT_EQ(bench.board.PlyCount, 0) << fen;
    }
}

// The field line counts from 0 in lines. linePlies is the depth of the position within that line,
// while gamePly counts from the game's own start, so the two differ for set-up games.
struct MatchRow {
    const char* name;
    std::vector<OpeningLine> lines;
    const char* fen;  // the game's start, nullptr for the initial position
    const char* game;
    int maxPlies;
    int line;  // -1: nothing found
    int linePlies;
    int gamePly;
};

OpeningLine Line(const char* code, const char* moves) {
    return {code, std::string("Line ") + code, Tokens(moves)};
}

TEST(PositionMatchTest, DeepestNamedPositionTheEntryFollowedElseTheFirst) {
    const std::vector<MatchRow> rows = {
        {"a transposition finds the line",
         {Line("E00", "1.d4 Nf6 2.c4 e6"), Line("A13", "1.c4 e6")},
         nullptr,
         "1.c4 e6 2.d4 Nf6 3.Nc3 Bb4",
         40,
         0,
         4,
         4},
        {"the deepest named position wins over a later shallow one",
         {Line("C20", "1.e4 e5"), Line("C40", "1.e4 e5 2.Nf3 Nc6")},
         nullptr,
         "1.e4 e5 2.Nf3 Nc6 3.Ng1 Nb8",
         40,
         1,
         4,
         4},
        {"an entry that ends at the position wins over an earlier one that passes it",
         {Line("D70", "1.d4 Nf6 2.c4 g6 3.Nf3 d5"), Line("E60", "1.d4 Nf6 2.c4 g6")},
         nullptr,
         "1.d4 Nf6 2.c4 g6 3.Nc3",
         40,
         1,
         4,
         4},
        {"a game that leaves an entry before its end keeps the named position it reached",
         {Line("C20", "1.e4 e5"), Line("C44", "1.e4 e5 2.Nf3 Nc6 3.Bb5")},
         nullptr,
         "1.e4 e5 2.Nf3 Nc6 3.Bc4",
         40,
         0,
         2,
         2},
        {"a position passed by an entry, reached by another order, takes the named position before it",
         {Line("C20", "1.e4 e5"), Line("C44a", "1.e4 e5 2.Nf3 Nc6"),
          Line("C44b", "1.e4 e5 2.Nf3 Nc6 3.c3 Nf6 4.d4 Nxe4")},
         nullptr,
         "1.e4 e5 2.c3 Nc6 3.Nf3 Nf6 4.d4 d5",
         40,
         1,
         4,
         7},
        {"of entries ending at one position, the one whose moves the game played",
         {Line("A04", "1.Nf3 Nf6 2.Ng1 Ng8 3.e4"), Line("B00", "1.e4")},
         nullptr,
         "1.e4 Nc6",
         40,
         1,
         1,
         1},
        {"the same entries, the other's moves played",
         {Line("A04", "1.Nf3 Nf6 2.Ng1 Ng8 3.e4"), Line("B00", "1.e4")},
         nullptr,
         "1.Nf3 Nf6 2.Ng1 Ng8 3.e4 Nc6",
         40,
         0,
         5,
         5},
        {"the same entries, neither's moves played: the first",
         {Line("A04", "1.Nf3 Nf6 2.Ng1 Ng8 3.e4"), Line("B00", "1.e4")},
         nullptr,
         "1.Nf3 Nc6 2.Ng1 Nb8 3.e4 e5",
         40,
         0,
         5,
         5},
        {"of entries ending at one position that the game followed both, the first",
         {Line("E60", "1.d4 Nf6 2.c4 g6"), Line("A49", "1.d4 Nf6 2.c4 g6")},
         nullptr,
         "1.d4 Nf6 2.c4 g6 3.Nc3",
         40,
         0,
         4,
         4},
        {"positions beyond the limit are not looked up; a passed position of another code is no hit",
         {Line("C20", "1.e4 e5"), Line("C40", "1.e4 e5 2.Nf3 Nc6")},
         nullptr,
         "1.e4 e5 2.Nf3 Nc6",
         3,
         0,
         2,
         2},
        {"no listed position", {Line("A00", "1.g4")}, nullptr, "1.e4 e5", 40, -1, 0, 0},
        {"a set-up game from its own start",
         {Line("C20", "1.e4 e5"), Line("C44", "1.e4 e5 2.Nf3 Nc6")},
         "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2",
         "Nf3 Nc6 Bb5",
         40,
         1,
         4,
         2},
        {"a set-up game gets the first of the entries ending at one position",
         {Line("A04", "1.Nf3 Nf6 2.Ng1 Ng8 3.e4 e5"), Line("C20", "1.e4 e5")},
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
         "e5 Nc3",
         40,
         0,
         6,
         1},
        {"a set-up start that is itself listed",
         {Line("C20", "1.e4 e5")},
         "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2",
         "a3",
         40,
         0,
         2,
         0},
        {"a set-up game elsewhere matches nothing",
         {Line("C20", "1.e4 e5")},
         "4k3/8/8/8/8/8/8/4K3 w - -",
         "Kd2 Kd7",
         40,
         -1,
         0,
         0},
    };
    for (const MatchRow& row : rows) {
        ChessBench bench;
        const PositionIndex index(row.lines);
        if (row.fen != nullptr) {
            ASSERT_FALSE(SetUpFromFen(bench.board, row.fen)) << row.name;
        }
        const PositionMatch match = MatchByPosition(bench.board, index, Tokens(row.game), row.maxPlies);
        EXPECT_EQ(match.error, "") << row.name;
        EXPECT_EQ(match.found ? match.hit.line : -1, row.line) << row.name;
        if (!match.found) continue;
        EXPECT_EQ(match.hit.plies, row.linePlies) << row.name;
        EXPECT_EQ(match.gamePly, row.gamePly) << row.name;
    }
}

TEST(PositionMatchTest, AMoveThatDoesNotPlayIsAnError) {
    ChessBench bench;
    const PositionIndex index({Line("C20", "1.e4 e5")});
    const PositionMatch match = MatchByPosition(bench.board, index, Tokens("1.e4 e5 2.Ke3"), 40);
    // The positions after 1.e4 and 1.e4 e5 are both listed, but the bad move discards those hits.
    EXPECT_FALSE(match.found);
    // Tokens has removed the move numbers, so the "2." in the message is worked out from the
    // position reached.
    EXPECT_EQ(match.error, "Bad move: 2.Ke3");
    EXPECT_EQ(match.pliesPlayed, 2);
}

TEST(PositionIndexTest, ALineWithAMoveThatDoesNotPlayIsLeftOut) {
    ChessBench bench;
    const PositionIndex index({Line("C20", "1.e4 e5 2.Ke3"), Line("B00", "1.e4 Nc6")});
    EXPECT_EQ(index.LinesLeftOut(), 1);
    // e4 Nc6, the end of line 1; e4 comes before any named position on it.
    EXPECT_EQ(index.PositionCount(), 1u);
    EXPECT_EQ(index.Find(KeyAfter("1.e4")), nullptr);
    EXPECT_EQ(index.Find(KeyAfter("1.e4 Nc6"))->line, 1);
    EXPECT_EQ(index.LineMoves(1, 2), "1.e4 Nc6");
    EXPECT_EQ(index.LineMoves(0, 1), "1.e4");
}

// The positions an entry passes: listed with the named position before them when its code is the
// entry's on three characters, and the first entry in the list that passes a position gives it.
TEST(PositionIndexTest, PassedPositionsTakeTheNamedPositionBeforeThem) {
    const PositionIndex index({Line("C20", "1.e4 e5"), Line("C44a", "1.e4 e5 2.Nf3 Nc6"),
                               Line("C44b", "1.e4 e5 2.Nf3 Nc6 3.c3 Nf6 4.d4"),
                               Line("C44c", "1.e4 e5 2.Nf3 Nc6 3.c3 d5 4.Qa4"), Line("B00", "1.e4")});
    struct Row {
        const char* position;
        int line;  // -1: not listed
        int plies;
        int through;
        int throughPlies;
    };
    const std::vector<Row> rows = {
        {"1.e4", 4, 1, -1, 0},                   // named by the last entry, passed by all the others
        {"1.e4 e5", 0, 2, -1, 0},                // named
        {"1.e4 e5 2.Nf3", -1, 0, 0, 0},          // C44a passes it after C20, of another code
        {"1.e4 e5 2.Nf3 Nc6 3.c3", 1, 4, 2, 5},  // C44b passes it first
        {"1.e4 e5 2.Nf3 Nc6 3.c3 Nf6", 1, 4, 2, 6},
        {"1.e4 e5 2.Nf3 Nc6 3.c3 d5", 1, 4, 3, 6},
        {"1.e4 e5 2.Nf3 Nc6 3.c3 Nf6 4.d4", 2, 7, -1, 0},
    };
    for (const Row& row : rows) {
        const PositionHit* hit = index.Find(KeyAfter(row.position));
        EXPECT_EQ(hit == nullptr ? -1 : hit->line, row.line) << row.position;
        if (hit == nullptr) continue;
        EXPECT_EQ(hit->plies, row.plies) << row.position;
        EXPECT_EQ(hit->through, row.through) << row.position;
        EXPECT_EQ(hit->throughPlies, row.throughPlies) << row.position;
    }
    EXPECT_EQ(index.PositionCount(), 8u);
}

TEST(MoveTokensTest, TheMoveTextAsTheReplayFiltersIt) {
    std::vector<std::string> tokens;
    std::string error;
    const std::string text = "1.e4 {best by test} e5 2.Nf3!? (2.f4 exf4) Nc6 $1 3.Bb5 a6 1-0";
    ASSERT_TRUE(MoveTokensOf(text, 0, tokens, error)) << error;
    // Comments, variations, "$1", move numbers and the result are gone, while the signs on "Nf3!?"
    // stay with the move.
    EXPECT_EQ(tokens, (std::vector<std::string>{"e4", "e5", "Nf3!?", "Nc6", "Bb5", "a6"}));
    EXPECT_FALSE(MoveTokensOf("1-0", 0, tokens, error));
    EXPECT_EQ(error, "No moves");
    // With the length of the moves known, a short terminator leaves the last move alone, also past the
    // length that the filter's record holds.
    ASSERT_TRUE(MoveTokensOf("1.e4 e5 *", 7, tokens, error)) << error;
    EXPECT_EQ(tokens, (std::vector<std::string>{"e4", "e5"}));
    const std::string longText = "1.e4 {" + std::string(40000, 'x') + "} e5 *";
    ASSERT_TRUE(MoveTokensOf(longText, static_cast<int>(longText.size()) - 2, tokens, error)) << error;
    // The tokens of the call before are replaced, not added to; otherwise four would stand here.
    EXPECT_EQ(tokens, (std::vector<std::string>{"e4", "e5"}));
}

// Only the first tokens asked for are kept, at least one, so that a text without moves is still told.
TEST(MoveTokensTest, OnlyTheTokensAskedForAreKept) {
    struct Row {
        const char* text;
        int maxTokens;
        bool ok;
        std::vector<std::string> tokens;
    };
    const std::vector<Row> rows = {
        {"1.e4 e5 2.Nf3 Nc6 1-0", 2, true, {"e4", "e5"}},
        {"1.e4 e5 2.Nf3 Nc6 1-0", 3, true, {"e4", "e5", "Nf3"}},
        {"1.e4 e5 2.Nf3 Nc6 1-0", 40, true, {"e4", "e5", "Nf3", "Nc6"}},
        {"1.e4 {a (long) comment} e5 (1...c5 2.Nf3) 2.Nf3 $2 Nc6 1-0", 3, true, {"e4", "e5", "Nf3"}},
        {"1.e4 e5 2.Nf3 Nc6 1-0", 0, true, {"e4"}},
        {"1-0", 0, false, {}},
        {"{only a comment} 1-0", 5, false, {}},
    };
    for (const Row& row : rows) {
        std::vector<std::string> tokens{"left over"};
        std::string error;
        EXPECT_EQ(MoveTokensOf(row.text, 0, tokens, error, false, row.maxTokens), row.ok) << row.text;
        EXPECT_EQ(tokens, row.tokens) << row.text << " " << row.maxTokens;
        if (!row.ok) {
            EXPECT_EQ(error, "No moves") << row.text;
        }
    }
}

}  // namespace
}  // namespace kelmarix
