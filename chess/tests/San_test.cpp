// San_test.cpp
// The lenient reading of move tokens: each spelling either plays the same move as a reference token
// or is refused with the code of its strict attempt and leaves the position as it was.
#include "chess/San.h"

#include <gtest/gtest.h>

#include "chess/MoveError.h"
#include "chess/tests/ChessTestSupport.h"
#include "console/Termination.h"

namespace kelmarix {
namespace {

using testing::ChessBench;
using testing::PlayMoves;
using testing::SetPlacement;

// Drives PlaySanMove, and the RepairToken and ResolveAmbiguity steps behind it, through tables of
// positions and tokens. Prepare builds a row's position from a move list or a placement.
// CheckSpellings plays the token on one bench and the strict reference on a second bench prepared
// the same way, then compares the squares. Later tests call the two steps directly, handing them
// the error code or filling the board's candidate list that they work from.
struct Start {
    const char* moves;
    const char* placement = nullptr;  // when set: this placement, white to move
};

// A placement takes precedence over moves. ASSERT_EQ needs a function returning void and leaves
// only Prepare when it fails, not the calling test.
void Prepare(Board& board, const Start& s) {
    if (s.placement != nullptr) {
        SetPlacement(board, s.placement);
    } else {
        ASSERT_EQ(PlayMoves(board, s.moves), "") << s.moves;
    }
}

// A code other than 0 does not mean refusal: "Ngf3" from the start plays as Nf3 and still returns
// kNeedlessDisambiguation. Only reference tells whether the token should play.
struct SpellingRow {
    Start start;
    const char* token;
    const char* reference;  // the strict token of the same move; nullptr when refused
    int code;               // code PlaySanMove returns
};

// Checks the code and ply count of each row, then either that nothing moved or that the result
// equals the reference move. Each row gets fresh benches, so no row depends on an earlier one.
void CheckSpellings(const SpellingRow* rows, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const SpellingRow& r = rows[i];
        // The placement is tested first because moves is null in rows that have one, and a
        // std::string must not be built from a null pointer.
        const std::string where = r.start.placement ? r.start.placement : r.start.moves;
        ChessBench b;
        Prepare(b.board, r.start);
        // A copy, taken before the attempt, because PlaySanMove works on the board itself.
        const SquareArray before = b.board.Squares;
        const int16_t ply = b.board.PlyCount;
        const SanResult result = PlaySanMove(b.board, r.token);
        EXPECT_EQ(result.code, r.code) << "'" << r.token << "' after '" << where << "'";
        EXPECT_EQ(result.plyCount, b.board.PlyCount) << r.token;
        if (r.reference == nullptr) {
            EXPECT_FALSE(result.played) << "'" << r.token << "' after '" << where << "'";
            EXPECT_EQ(b.board.Squares, before) << r.token;
            EXPECT_EQ(b.board.PlyCount, ply) << r.token;
            continue;
        }
        EXPECT_TRUE(result.played) << "'" << r.token << "' after '" << where << "'";
        ChessBench ref;
        Prepare(ref.board, r.start);
        ASSERT_EQ(PlayMoves(ref.board, r.reference), "") << r.reference;
        EXPECT_EQ(b.board.Squares, ref.board.Squares) << "'" << r.token << "' plays unlike " << r.reference;
        // A repaired token may take more than one attempt, yet it must count as a single ply.
        EXPECT_EQ(b.board.PlyCount, ply + 1) << r.token;
    }
}

TEST(PlaySanMove, PawnAndPieceSpellings) {
    // White's pawn on e5 can take the d-pawn in passing on d6; a6 only uses up Black's first move.
    const char* ep = "e4 a6 e5 d5";
    // A queen on e8 does not attack the king on a1, so the promotion needs no check mark and
    // "e8Q+" is refused.
    const char* promote = "8/4P3/8/8/8/8/8/k3K3";
    const char* promoteTake = "3r4/4P3/8/8/8/8/8/k3K3";
    // Full from-to forms such as "Ng1f3" play with code 0, while "Ngf3" reports its needless file
    // letter before it plays. Lower-case piece letters are refused, even where "bc4" could hint at
    // a bishop.
    const SpellingRow rows[] = {
        {{""}, "e4", "e4", 0},
        {{""}, "e2e4", "e4", 0},
        {{""}, "e2-e4", "e4", 0},
        {{""}, "Pe2e4", nullptr, kUnreadable},
        {{""}, "Nf3", "Nf3", 0},
        {{""}, "Ngf3", "Nf3", kNeedlessDisambiguation},
        {{""}, "N1f3", "Nf3", kNeedlessDisambiguation},
        {{""}, "Ng1f3", "Nf3", 0},
        {{""}, "Ng1-f3", "Nf3", 0},
        {{""}, "g1f3", "Nf3", 0},
        {{""}, "Nf3!", "Nf3", 0},
        {{""}, "Nf3!?", "Nf3", 0},
        {{""}, "Nf3?!", "Nf3", 0},
        {{""}, "Nf3!!?", "Nf3", 0},
        {{""}, "Nf3!+", nullptr, kUnreadable},
        {{""}, "Nf3!!!", nullptr, kUnreadable},
        {{""}, "Nf3+", nullptr, kCheckMarkWithoutCheck},
        {{""}, "Nf3++", nullptr, kCheckMarkWithoutCheck},
        {{""}, "nf3", nullptr, kUnreadable},
        {{""}, "bc4", nullptr, kUnreadable},
        {{"e4 e5"}, "qh5", nullptr, kUnreadable},
        {{"e4 e5"}, "ke2", nullptr, kUnreadable},
        {{"e4 e5"}, "Kd1e2", "Ke2", 0},
        {{"e4 e5"}, "e1e2", "Ke2", 0},
        {{"e4 e5"}, "Kee2", "Ke2", kNeedlessDisambiguation},
        {{"e4 e5 Nf3 Nc6"}, "Ne5", "Nxe5", kCaptureMarkMissing},
        {{"e4 d5"}, "ed5", "exd5", kUnreadable},
        {{"e4 d5"}, "ed", "exd5", 0},
        {{"e4 d5"}, "exd", "exd5", 0},
        {{"e4 d5"}, "e4d5", "exd5", 0},
        {{"e4 d5"}, "e4xd5", "exd5", 0},
        {{ep}, "exd6", "exd6", 0},
        {{ep}, "exd6ep", "exd6", kUnreadable},
        {{ep}, "ed", "exd6", 0},
        {{ep}, "exd", "exd6", 0},
        {{ep}, "ed+", "exd6", 0},  // the "+" is dropped with the short form
        {{nullptr, promote}, "e8Q", "e8Q", 0},
        {{nullptr, promote}, "e8=Q", "e8Q", kUnreadable},
        {{nullptr, promote}, "e7e8Q", "e8Q", 0},
        {{nullptr, promote}, "e7e8=Q", "e8Q", 0},
        {{nullptr, promote}, "e8=N", "e8N", kUnreadable},
        {{nullptr, promote}, "e8", nullptr, kPromotionMissing},
        {{nullptr, promote}, "e8Q+", nullptr, kCheckMarkWithoutCheck},
        {{nullptr, promoteTake}, "exd8=Q", "exd8Q", kUnreadable},
        {{nullptr, promoteTake}, "ed8=Q", "exd8Q", kUnreadable},
        {{nullptr, promoteTake}, "exd8", nullptr, kPromotionMissing},
        {{nullptr, promoteTake}, "Nf3Q", nullptr, kPromotionNotPawn},
    };
    CheckSpellings(rows, std::size(rows));
}

TEST(PlaySanMove, CastlingSpellings) {
    // f1 and g1 are empty here but b1, c1 and d1 are not, so the king's side plays and "O-O-O" is
    // refused for the pieces in between.
    const char* kingSide = "e4 e5 Nf3 Nf6 Bc4 Bc5";
    const char* both = "r3k2r/8/8/8/8/8/8/R3K2R";
    // Both O and 0 work with hyphens, but a mix such as "O-0" is refused. Spellings without
    // hyphens or with small o play only after a rewrite, so they return kUnreadable.
    const SpellingRow rows[] = {
        {{kingSide}, "O-O", "O-O", 0},
        {{kingSide}, "0-0", "O-O", 0},
        {{kingSide}, "OO", "O-O", kUnreadable},
        {{kingSide}, "00", "O-O", kUnreadable},
        {{kingSide}, "oo", "O-O", kUnreadable},
        {{kingSide}, "o-o", "O-O", kUnreadable},
        {{kingSide}, "e1g1", "O-O", 0},
        {{kingSide}, "O-0", nullptr, kUnreadable},
        {{kingSide}, "O-O-O", nullptr, kCastlingThroughPiece},
        {{nullptr, both}, "O-O-O", "O-O-O", 0},
        {{nullptr, both}, "0-0-0", "O-O-O", 0},
        {{nullptr, both}, "OOO", "O-O-O", kUnreadable},
        {{nullptr, both}, "000", "O-O-O", kUnreadable},
        {{nullptr, both}, "ooo", "O-O-O", kUnreadable},
        {{nullptr, both}, "o-o-o", "O-O-O", kUnreadable},
        {{nullptr, both}, "e1c1", "O-O-O", 0},
        {{nullptr, both}, "0-0-0!?!x", "O-O-O", 0},  // cut to its first 8 characters
    };
    CheckSpellings(rows, std::size(rows));
}

TEST(PlaySanMove, CheckAndMateMarks) {
    const char* scholar = "e4 e5 Bc4 Nc6 Qh5 Nf6";
    // The strict mark for mate is "++". The code returned is that of the first attempt: "Qf7"
    // lacks both its "x" and its "++", plays as Qxf7++, and returns kCaptureMarkMissing. A "#" on
    // a move that only checks still plays as "+", whereas "++" there is refused.
    const SpellingRow rows[] = {
        {{scholar}, "Qxf7++", "Qxf7++", 0},
        {{scholar}, "Qxf7#", "Qxf7++", kUnreadable},
        {{scholar}, "Qxf7+", "Qxf7++", kMateNotMarked},
        {{scholar}, "Qxf7", "Qxf7++", kCheckNotMarked},
        {{scholar}, "Qf7", "Qxf7++", kCaptureMarkMissing},
        {{scholar}, "Qxf7!", "Qxf7++", kCheckNotMarked},
        {{"e4 f5"}, "Qh5", "Qh5+", kCheckNotMarked},
        {{"e4 f5"}, "Qh5+", "Qh5+", 0},
        {{"e4 f5"}, "Qh5#", "Qh5+", kUnreadable},
        {{"e4 f5"}, "Qh5++", nullptr, kMateMarkWithoutMate},
        {{nullptr, "7k/4P3/8/8/8/8/8/4K3"}, "e8Q", "e8Q+", kCheckNotMarked},
        {{nullptr, "5k2/8/8/8/8/8/8/4K2R"}, "O-O", "O-O+", kCheckNotMarked},
        {{nullptr, "5k2/8/8/8/8/8/8/R3K3"}, "O-O-O", "O-O-O", 0},
    };
    CheckSpellings(rows, std::size(rows));
}

TEST(PlaySanMove, MissingDisambiguation) {
    // kAmbiguous is returned whether or not one of the candidates ends up playing, so the
    // reference column separates the two cases.
    const SpellingRow rows[] = {
        // The knight on e2 is pinned by the rook on e8; the one on b1 plays.
        {{nullptr, "4r2k/8/8/8/8/8/4N3/1N2K3"}, "Nc3", "Nbc3", kAmbiguous},
        // Neither pinned: the first candidate in step order (f3 before e4) plays.
        {{"Nc3 Nc6 Nf3 Nf6 Ne4 Nd4"}, "Ng5", "Nfg5", kAmbiguous},
        {{"Nc3 Nc6 Nf3 Nf6 Ne4 Nd4"}, "Ngg5", nullptr, kOffBoard},
        // Three candidates are not resolved.
        {{nullptr, "k7/8/8/1N6/8/8/8/1N1NK3"}, "Nc3", nullptr, kAmbiguous},
        // Two candidates on one file: their ranks tell them apart.
        {{nullptr, "k7/8/8/1N6/8/8/8/1N2K3"}, "Nc3", "N1c3", kAmbiguous},
        // The long form's file does not tell the g-file knights apart; its rank does.
        {{nullptr, "4k3/8/8/6N1/8/8/8/4K1N1"}, "Ng1f3", "N1f3", 0},
        {{nullptr, "4k3/8/8/6N1/8/8/8/4K1N1"}, "Ngf3", nullptr, kDisambiguationShared},
    };
    CheckSpellings(rows, std::size(rows));
}

TEST(PlaySanMove, HostileTokensAreRefusedCleanly) {
    // Covers empty and one-character tokens, squares off the board, bytes above 127 and tokens
    // longer than 8 characters, which are refused even when cut.
    const char* tokens[] = {"",         "x",         "e",         "+",    "++++++++", "00000000", "oooooooo",
                            "OOOOOOOO", "O-O-O-O-O", "Qa1a1a1a1", "a0",   "h9",       "i1",       "exx",
                            "ex",       "exi9",      "Ka9",       "N@f3", "12345678", "e2e9",     "e2-",
                            "\xff\xfe", "Nf3\xff",   "e9e4",      "ab",   "hg",       "P",        "Pa1b2"};
    for (const char* token : tokens) {
        ChessBench b;
        // With e4 and d5 played, the e-pawn has a real capture, so fragments such as "ex" and
        // "exx" come close to a legal move and must still be refused.
        ASSERT_EQ(PlayMoves(b.board, "e4 d5"), "");
        const SquareArray before = b.board.Squares;
        const SanResult r = PlaySanMove(b.board, token);
        EXPECT_FALSE(r.played) << "'" << token << "'";
        // Any code but 0 will do here; which one a malformed token gets is left open.
        EXPECT_NE(r.code, 0) << "'" << token << "'";
        EXPECT_EQ(b.board.Squares, before) << "'" << token << "'";
        EXPECT_EQ(b.board.PlyCount, 2) << "'" << token << "'";
    }
}

TEST(ResolveAmbiguity, NeedsExactlyTwoCandidates) {
    ChessBench b;
    SetPlacement(b.board, "4r2k/8/8/8/8/8/4N3/1N2K3");
    // No candidates are filled in yet: the count alone must lead to the refusal.
    b.board.CandidateCount = 1;
    EXPECT_FALSE(ResolveAmbiguity(b.board, MoveToken("Nc3")).played);
    b.board.CandidateCount = 2;
    // The knight on e2 comes first but is pinned against the king on e1, so the second candidate,
    // b1, has to be tried and gives "Nbc3".
    b.board.Candidates[0] = FileRank{5, 2};
    b.board.Candidates[1] = FileRank{2, 1};
    const RepairResult r = ResolveAmbiguity(b.board, MoveToken("Nc3"));
    EXPECT_TRUE(r.played);
    EXPECT_EQ(r.token.View(), "Nbc3");
}

TEST(SanFaults, InternalFaultsEndTheRun) {
    {
        ChessBench b;
        // kMateNotMarked belongs to a token that already carries "+", as in "Qxf7+!". "Nf3" has
        // none to extend, so the code and token contradict each other and the call throws.
        EXPECT_THROW(RepairToken(b.board, kMateNotMarked, MoveToken("Nf3")), ChessFault);
        EXPECT_EQ(b.reporter.ReferenceNumber(), 7777);
        EXPECT_EQ(b.reporter.Text(), "Logic Error");
    }
    {
        // A new bench, so that the reporter holds nothing from the first fault.
        ChessBench b;
        b.board.CandidateCount = 2;
        // The knights on b1 and g1 are both listed, yet neither can reach d4. Two candidates of
        // which none plays is a contradiction, not a refusal, and it throws.
        b.board.Candidates[0] = FileRank{2, 1};
        b.board.Candidates[1] = FileRank{7, 1};
        EXPECT_THROW(ResolveAmbiguity(b.board, MoveToken("Nd4")), ChessFault);
        EXPECT_EQ(b.reporter.ReferenceNumber(), 8324);
        EXPECT_EQ(b.reporter.ErrorNumber(), 666);
        EXPECT_EQ(b.reporter.Text(), "Logic");
    }
}

TEST(RepairToken, RewritesAndReplays) {
    struct Row {
        Start start;
        // The code is an input that selects the rewrite; no strict attempt comes before it. That
        // is why "e4" with kOwnKingAttacked is refused although the move itself is legal.
        int code;
        const char* token;
        const char* played;  // the rewritten token that played, nullptr when refused
    };
    const char* scholar = "e4 e5 Bc4 Nc6 Qh5 Nf6";
    const char* kingSide = "e4 e5 Nf3 Nf6 Bc4 Bc5";
    const char* both = "r3k2r/8/8/8/8/8/8/R3K2R";
    // New marks go in at their strict place: "Rfe1" becomes "Rfxe1", with the "x" after the file
    // letter, and "Qxf7!" becomes "Qxf7++!", with the check mark before the comment sign. Castling
    // written with small o turns into zeros, while "OO" keeps its capitals.
    const Row rows[] = {
        {{"e4 e5 Nf3 Nc6"}, kCaptureMarkMissing, "Ne5", "Nxe5"},
        {{nullptr, "7k/8/8/8/8/8/6K1/R3rR2"}, kCaptureMarkMissing, "Rfe1", "Rfxe1"},
        {{""}, kNeedlessDisambiguation, "Ngf3", "Nf3"},
        {{""}, kNeedlessDisambiguation, "N1f3", "Nf3"},
        {{"d4 d5"}, kNeedlessDisambiguation, "N1d2", "Nd2"},
        {{nullptr, "4k3/8/8/8/8/8/3p4/1N5K"}, kNeedlessDisambiguation, "Nbxd2", "Nxd2"},
        {{scholar}, kUnreadable, "Qxf7#", "Qxf7++"},
        {{scholar}, kCheckNotMarked, "Qxf7!", "Qxf7++!"},
        {{scholar}, kMateNotMarked, "Qxf7+!", "Qxf7++!"},
        {{"e4 f5"}, kCheckNotMarked, "Qh5?", "Qh5+?"},
        {{nullptr, "7k/4P3/8/8/8/8/8/4K3"}, kCheckNotMarked, "e8Q!", "e8Q+!"},
        {{nullptr, "5k2/8/8/8/8/8/8/4K2R"}, kCheckNotMarked, "O-O", "O-O+"},
        {{nullptr, "5k2/8/8/8/8/8/8/4K2R"}, kCheckNotMarked, "O-O!", "O-O+!"},
        {{nullptr, "3k4/8/8/8/8/8/8/R3K3"}, kCheckNotMarked, "O-O-O!?", "O-O-O+!?"},
        {{"e4 d5"}, kUnreadable, "ed5", "exd5"},
        {{"e4 a6 e5 d5"}, kUnreadable, "exd6ep", "exd6"},
        {{kingSide}, kUnreadable, "OO", "O-O"},
        {{kingSide}, kUnreadable, "o-o", "0-0"},
        {{nullptr, both}, kUnreadable, "000", "0-0-0"},
        {{nullptr, both}, kUnreadable, "ooo", "0-0-0"},
        {{""}, kUnreadable, "e4", nullptr},  // nothing to rewrite
        {{""}, kOwnKingAttacked, "e4", nullptr},
        {{"e4 e5"}, kCheckMarkWithoutCheck, "Ke2+", nullptr},
        {{""}, kUnreadable, "O-0", nullptr},
    };
    for (const Row& r : rows) {
        ChessBench b;
        Prepare(b.board, r.start);
        const RepairResult result = RepairToken(b.board, r.code, MoveToken(r.token));
        EXPECT_EQ(result.played, r.played != nullptr) << r.token << " code " << r.code;
        if (r.played) {
            // The exact spelling is compared as well as the position, since two different tokens
            // can play the same move.
            EXPECT_EQ(result.token.View(), r.played) << r.token << " code " << r.code;
            ChessBench ref;
            Prepare(ref.board, r.start);
            ASSERT_EQ(PlayMoves(ref.board, r.played), "") << r.played;
            EXPECT_EQ(b.board.Squares, ref.board.Squares) << r.token << " plays unlike " << r.played;
        }
    }
}

}  // namespace
}  // namespace kelmarix
