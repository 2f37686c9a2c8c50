// MoveFinder_test.cpp
// The strict attempt (parse, resolve, make) and the MoveError it stands on, position by position.
#include "chess/MoveFinder.h"

#include <gtest/gtest.h>

#include "chess/MoveError.h"
#include "chess/PositionHash.h"
#include "chess/San.h"
#include "chess/tests/ChessTestSupport.h"
#include "console/Termination.h"

namespace kelmarix {
namespace {

using testing::ChessBench;
using testing::Placement;
using testing::PlayMoves;
using testing::SetPlacement;

// The code of one strict attempt, without any rewriting.
int StrictCode(Board& board, const char* token) {
    // Each stage runs only if the one before it succeeded. The result is read from Move.ErrorCode,
    // not from a return value, so a refusal in any of the three stages is seen in the same way.
    if (ParseMoveToken(board, MoveToken(token)) && ResolveOrigin(board)) ExecuteMove(board);
    return board.Move.ErrorCode;
}

// A row gives {"moves"} or {nullptr, "placement"}. When placement is null, moves must not be,
// because PlayMoves takes it as a string view; an empty text leaves the initial position.
struct Start {
    const char* moves;                // played from the initial position
    const char* placement = nullptr;  // or, when set, this placement with white to move
};

// Returns nothing because ASSERT_EQ needs a void function. A failed assertion leaves Prepare only;
// the calling test goes on with its row.
void Prepare(Board& board, const Start& s) {
    if (s.placement != nullptr) {
        // Changes neither the ply count nor the castling flags. On a new board White is therefore
        // to move, and a king and rook on their home squares count as unmoved.
        SetPlacement(board, s.placement);
    } else {
        ASSERT_EQ(PlayMoves(board, s.moves), "") << s.moves;
    }
}

TEST(MoveFinder, StrictAttemptCodes) {
    struct Row {
        Start setup;
        const char* token;
        int code;
    };
    // Leaves white knights on f3 and e4, both a knight's step from g5. Bare "Ng5" is thus
    // ambiguous, while the f-file, the e-file or rank 3 names one of them.
    const char* knights = "Nc3 Nc6 Nf3 Nf6 Ne4 Nd4";
    // Where tokens differ only in their marks, the same move is tried with too few, too many and
    // the right ones. After e4 f5 the queen on h5 checks along h5-e8, but g6 can block, so "+" is
    // right and "++" is refused. In "cxd5" the c-pawn is on the wrong rank to capture, while in
    // "gxd5" no g-pawn could ever reach d5, hence the two different codes.
    const Row rows[] = {
        {{""}, "Nf3", kMoveOk},
        {{""}, "Nf4", kNoPieceReaches},
        {{""}, "Nd2", kOwnPieceOnTarget},
        {{""}, "e5", kBadDoubleStep},
        {{""}, "e4Q", kPromotionTooEarly},
        {{""}, "e9", kOffBoard},
        {{""}, "i4", kUnreadable},
        {{""}, "Bc4", kBlocked},
        {{""}, "Qd3", kBlocked},
        {{""}, "Ra3", kBlocked},
        {{""}, "Ke3", kNoPieceReaches},
        {{""}, "Nxf3", kNothingToCapture},
        {{""}, "exd3", kNothingToCapture},
        {{""}, "Ngf3", kNeedlessDisambiguation},
        {{""}, "N1f3", kNeedlessDisambiguation},
        {{""}, "Nf3Q", kPromotionNotPawn},
        {{""}, "O-OQ", kPromotionNotPawn},
        {{""}, "e4+", kCheckMarkWithoutCheck},
        {{""}, "e4++", kCheckMarkWithoutCheck},
        {{"Nc3 a6"}, "c4", kBlocked},
        {{"e4 e5"}, "e5", kPushOntoPiece},
        {{"e4 e5"}, "Kee2", kNeedlessDisambiguation},
        {{"e4 e5"}, "Ke2", kMoveOk},
        {{"e4 d5 exd5 Qxd5"}, "e4", kNoPawnOnOrigin},
        {{"e4 d5"}, "cxd5", kNoPawnOnOrigin},
        {{"e4 d5"}, "gxd5", kNoPieceReaches},
        {{"e4 d5"}, "exd5", kMoveOk},
        {{"e4 e5 Nf3 Nc6"}, "Ne5", kCaptureMarkMissing},
        {{"e4 e5 Nf3 Nc6"}, "Nxe5", kMoveOk},
        {{knights}, "Ng5", kAmbiguous},
        {{knights}, "Nfg5", kMoveOk},
        {{knights}, "Neg5", kMoveOk},
        {{knights}, "N3g5", kMoveOk},
        {{knights}, "Ngg5", kOffBoard},
        {{knights}, "N5g5", kOffBoard},
        {{nullptr, "k7/8/8/1N6/8/8/8/1N2K3"}, "Nbc3", kDisambiguationShared},
        {{nullptr, "k7/8/8/1N6/8/8/8/1N2K3"}, "N1c3", kMoveOk},
        {{nullptr, "k7/8/8/1N6/8/8/8/1N2K3"}, "Nc3", kAmbiguous},
        // Two candidates share the b-file, but the written e-file singles out the third.
        {{nullptr, "k7/8/8/1N6/4N3/8/8/1N2K3"}, "Nec3", kMoveOk},
        {{nullptr, "k7/8/8/1N6/4N3/8/8/1N2K3"}, "Nbc3", kDisambiguationShared},
        {{nullptr, "k7/8/8/1N6/4N3/8/8/1N2K3"}, "N4c3", kMoveOk},
        {{nullptr, "8/4P3/8/8/8/8/8/k3K3"}, "e8", kPromotionMissing},
        {{nullptr, "8/4P3/8/8/8/8/8/k3K3"}, "e8Q", kMoveOk},
        {{nullptr, "8/4P3/8/8/8/8/8/k3K3"}, "e8N", kMoveOk},
        {{nullptr, "4r3/4P3/8/8/8/8/8/k3K3"}, "e8", kPushOntoPiece},  // 16 replaced by the later 2
        {{nullptr, "3r4/4P3/8/8/8/8/8/k3K3"}, "exd8", kPromotionMissing},
        {{nullptr, "3r4/4P3/8/8/8/8/8/k3K3"}, "exd8R", kMoveOk},
        {{"e4 e5 Nf3 d6 Bb5+ Nc6 O-O"}, "Nd4", kOwnKingAttacked},  // the pinned knight
        {{"e4 f5"}, "Qh5", kCheckNotMarked},
        {{"e4 f5"}, "Qh5+", kMoveOk},
        {{"e4 f5"}, "Qh5++", kMateMarkWithoutMate},
        {{"e4 e5 Bc4 Nc6 Qh5 Nf6"}, "Qxf7", kCheckNotMarked},
        {{"e4 e5 Bc4 Nc6 Qh5 Nf6"}, "Qxf7+", kMateNotMarked},
        {{"e4 e5 Bc4 Nc6 Qh5 Nf6"}, "Qxf7++", kMoveOk},
    };
    for (const Row& r : rows) {
        ChessBench b;
        Prepare(b.board, r.setup);
        // Taken after Prepare, so that only the tested token can cause a difference.
        const SquareArray before = b.board.Squares;
        const int16_t ply = b.board.PlyCount;
        const int code = StrictCode(b.board, r.token);
        // In placement rows moves is null and must not be streamed.
        const char* where = r.setup.placement ? r.setup.placement : r.setup.moves;
        EXPECT_EQ(code, r.code) << "'" << r.token << "' after '" << where << "'";
        // This covers codes that depend on the position after the move, such as kCheckNotMarked or
        // kOwnKingAttacked: no trace of a trial move may stay behind. The array comparison
        // includes passant marks, which Placement() would miss.
        if (r.code != kMoveOk) {
            EXPECT_EQ(b.board.Squares, before) << r.token << ": a refused move changes nothing";
            EXPECT_EQ(b.board.PlyCount, ply) << r.token;
        } else {
            EXPECT_EQ(b.board.PlyCount, ply + 1) << r.token;
        }
    }
}

// The refusal leaves its candidates on the board for the caller to read. Their order is that of
// the knight steps tried from the target: from g5, f3 is one file and two ranks away, e4 two files
// and one rank.
TEST(MoveFinder, AmbiguousKnightsAreListedInStepOrder) {
    ChessBench b;
    ASSERT_EQ(PlayMoves(b.board, "Nc3 Nc6 Nf3 Nf6 Ne4 Nd4"), "");
    ASSERT_EQ(StrictCode(b.board, "Ng5"), kAmbiguous);
    const CandidateCopy c = b.board.CopyCandidates();
    // Asserted before the entries are read, as the copy holds all ten and those beyond the count
    // mean nothing here.
    ASSERT_EQ(c.count, 2);
    EXPECT_EQ(c.entries[0], (FileRank{6, 3}));  // f3
    EXPECT_EQ(c.entries[1], (FileRank{5, 4}));  // e4
}

TEST(MoveFinder, DoubleStepLeavesAMarkForOnePly) {
    ChessBench b;
    ASSERT_EQ(StrictCode(b.board, "e4"), kMoveOk);
    // The mark sits on the square passed over, which stays empty but carries the colour of the
    // pawn that passed.
    EXPECT_EQ(b.board.At(5, 3), (Square{kNoPiece, kWhite, 1}));
    // The token names only the target, so rank 2 shows that the origin search went past the empty
    // e3 to the pawn on e2.
    EXPECT_EQ(b.board.Move.FromRank, 2);
    ASSERT_EQ(StrictCode(b.board, "Nf6"), kMoveOk);
    // Comparing with Square{} shows that the colour is cleared along with the mark.
    EXPECT_EQ(b.board.At(5, 3), Square{});
}

TEST(MoveFinder, EnPassantCaptures) {
    struct Row {
        const char* moves;
        const char* token;
        int code;
        uint8_t passantCapture;
        const char* placement;
    };
    // In the first row the white pawn lands on f6 while the pawn taken stood on f5, so the
    // expected placement shows f5 empty. The second row plays a move for each side in between; the
    // mark on f6 is gone by then and the same token finds nothing to capture. The third row is the
    // same capture by Black, down the board.
    const Row rows[] = {
        {"e4 d5 e5 f5", "exf6", kMoveOk, 56, "rnbqkbnr/ppp1p1pp/5P2/3p4/8/8/PPPP1PPP/RNBQKBNR"},
        {"e4 d5 e5 f5 Nf3 Nc6", "exf6", kNothingToCapture, 0, nullptr},
        {"Nf3 e5 Nc3 e4 d4", "exd3", kMoveOk, 44, "rnbqkbnr/pppp1ppp/8/8/8/2Np1N2/PPP1PPPP/R1BQKB1R"},
    };
    for (const Row& r : rows) {
        ChessBench b;
        ASSERT_EQ(PlayMoves(b.board, r.moves), "") << r.moves;
        EXPECT_EQ(StrictCode(b.board, r.token), r.code) << r.moves << " " << r.token;
        EXPECT_EQ(b.board.Move.PassantCapture, r.passantCapture) << r.moves << " " << r.token;
        // The refused row has no placement, and no history entry of its own to check.
        if (r.placement) {
            EXPECT_EQ(Placement(b.board.Squares), r.placement) << r.moves;
            EXPECT_EQ(b.board.HistoryAt(b.board.PlyCount).PassantCapture, r.passantCapture);
        }
    }
}

TEST(MoveFinder, CastlingRefusalsAndMoves) {
    struct Row {
        Start setup;
        const char* token;
        int code;
    };
    // Puts the h-rook back on h1 and clears b1, c1 and d1, so only the memory of the rook's move
    // can forbid O-O. The bishop is still on f1, yet kCastlingNotAllowed is expected: the moved
    // rook is reported ahead of the blocked path. O-O-O stays allowed, as the a-rook has not
    // moved.
    const char* rookOutAndBack = "Nf3 a6 Rg1 a5 Rh1 a4 Nc3 h6 d4 h5 Be3 g6 Qd2 g5";
    // The code tells where the attack falls: a king already in check gives kOwnKingAttacked, an
    // attack on a square it crosses or lands on gives kCastlingThroughCheck. On the queen's side
    // the king goes e1-d1-c1, so a rook bearing on b1 does no harm.
    const Row rows[] = {
        {{""}, "O-O", kCastlingThroughPiece},
        {{""}, "O-O-O", kCastlingThroughPiece},
        {{rookOutAndBack}, "O-O", kCastlingNotAllowed},
        {{rookOutAndBack}, "O-O-O", kMoveOk},
        {{"e4 e5 Ke2 Ke7 Ke1 Ke8 Nf3 Nf6 Bc4 Bc5"}, "O-O", kCastlingNotAllowed},
        {{"e4 e5 Nf3 Nf6 Bc4 Bc5"}, "O-O", kMoveOk},
        {{"e4 e5 Nf3 Nf6 Bc4 Bc5"}, "0-0", kMoveOk},
        {{nullptr, "4k3/8/8/8/8/8/6b1/4K2R"}, "O-O", kCastlingThroughCheck},   // f1 attacked
        {{nullptr, "k5r1/8/8/8/8/8/8/4K2R"}, "O-O", kCastlingThroughCheck},    // g1 attacked
        {{nullptr, "4r1k1/8/8/8/8/8/8/4K2R"}, "O-O", kOwnKingAttacked},        // in check
        {{nullptr, "kr6/8/8/8/8/8/8/R3K3"}, "O-O-O", kMoveOk},                 // b1 is not crossed
        {{nullptr, "k2r4/8/8/8/8/8/8/R3K3"}, "O-O-O", kCastlingThroughCheck},  // d1 attacked
        {{nullptr, "k7/8/8/8/8/8/8/4K2R"}, "O-O+", kCheckMarkWithoutCheck},
        {{nullptr, "5k2/8/8/8/8/8/8/4K2R"}, "O-O", kCheckNotMarked},  // the rook on f1 checks
        {{nullptr, "5k2/8/8/8/8/8/8/4K2R"}, "O-O+", kMoveOk},
    };
    for (const Row& r : rows) {
        ChessBench b;
        Prepare(b.board, r.setup);
        const char* where = r.setup.placement ? r.setup.placement : r.setup.moves;
        EXPECT_EQ(StrictCode(b.board, r.token), r.code) << r.token << " after '" << where << "'";
    }
}

// Each side castles to a different wing, so one board covers both rook moves. White's rook lands
// on f1 and bears on the f-file only, which leaves Black's path e8-d8-c8 free and calls for no
// check mark.
TEST(MoveFinder, CastlingMovesKingAndRookAndSetsFlags) {
    ChessBench b;
    SetPlacement(b.board, "r3k2r/8/8/8/8/8/8/R3K2R");
    ASSERT_EQ(StrictCode(b.board, "O-O"), kMoveOk);
    ASSERT_EQ(StrictCode(b.board, "O-O-O"), kMoveOk);
    EXPECT_EQ(Placement(b.board.Squares), "2kr3r/8/8/8/8/8/8/R4RK1");
    EXPECT_EQ(b.board.FlagsOf(kWhite).Castled, 1);
    EXPECT_EQ(b.board.FlagsOf(kBlack).Castled, 1);
    // A rook leaving its corner after castling sets nothing; the king's later move sets KingMoved.
    ASSERT_EQ(StrictCode(b.board, "Ra2"), kMoveOk);
    EXPECT_EQ(b.board.FlagsOf(kWhite).QueenRookMoved, 0);
}

// The flag depends on the corner the rook left as well as on its colour. Black's a-rook never
// moves, so its flag must stay 0 although the h-rook's is set.
TEST(MoveFinder, RookAndKingMovesSetTheirFlags) {
    ChessBench b;
    ASSERT_EQ(PlayMoves(b.board, "a4 h5 Ra3 Rh6 Nf3 e5 Rg1"), "");
    EXPECT_EQ(b.board.FlagsOf(kWhite).QueenRookMoved, 1);
    EXPECT_EQ(b.board.FlagsOf(kWhite).KingRookMoved, 1);
    EXPECT_EQ(b.board.FlagsOf(kBlack).KingRookMoved, 1);
    EXPECT_EQ(b.board.FlagsOf(kBlack).QueenRookMoved, 0);
    ASSERT_EQ(PlayMoves(b.board, "Ke7"), "");
    EXPECT_EQ(b.board.FlagsOf(kBlack).KingMoved, 1);
    EXPECT_EQ(b.board.FlagsOf(kWhite).KingMoved, 0);
}

TEST(MoveFinder, UnknownPieceCodeIsAnInternalFault) {
    ChessBench b;
    ASSERT_TRUE(ParseMoveToken(b.board, MoveToken("Nf3")));
    // Set after parsing, so that everything else in the move record is valid and only the piece
    // code is wrong. The codes end at the king, below 9.
    b.board.Move.Piece = 9;
    try {
        ResolveOrigin(b.board);
        // Reached only if ResolveOrigin returns. An unknown piece must raise a ChessFault, not be
        // refused with an error code like a bad move.
        FAIL() << "returned";
    } catch (const ChessFault& raised) {
        EXPECT_EQ(raised.fault.message, "Fatal Error: Logic Error #0999 5060");
    }
    // The reporter keeps both numbers after the throw. They are the ones in the message, where 999
    // is padded to four digits.
    EXPECT_EQ(b.reporter.ReferenceNumber(), 5060);
    EXPECT_EQ(b.reporter.ErrorNumber(), 999);
}

}  // namespace
}  // namespace kelmarix
