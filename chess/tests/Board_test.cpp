// Board_test.cpp
#include "chess/Board.h"

#include <gtest/gtest.h>

#include "chess/MoveToken.h"
#include "chess/San.h"
#include "chess/tests/ChessTestSupport.h"

namespace kelmarix {
namespace {

using testing::ChessBench;
using testing::Placement;
using testing::PlayMoves;

// Compared as text with what Placement() writes, so it must keep that form: rank 8 first, black in
// small letters, digits for runs of empty squares.
constexpr const char* kInitialPlacement = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";

// Shared by the tests of a new board and of a reset one. Placement() skips the marks and the
// colour of an empty square, so both are checked apart from the text.
void ExpectInitialPosition(const Board& board) {
    EXPECT_EQ(Placement(board.Squares), kInitialPlacement);
    EXPECT_EQ(board.PlyCount, 0);
    EXPECT_EQ(board.SideToMove(), kWhite);
    for (const CastlingFlags& f : board.Castling) {
        EXPECT_EQ(f.Castled + f.KingMoved + f.QueenRookMoved + f.KingRookMoved, 0);
    }
    // A square takes three bytes: piece, colour, mark. The mark bytes are therefore 2, 5, 8 and so
    // on up to 191.
    for (int i = 2; i < kSquareArraySize; i += 3) EXPECT_EQ(board.Squares[i], 0) << "mark byte " << i;
    // Colour bytes of every empty square are zero too.
    for (int rank = 3; rank <= 6; ++rank) {
        for (int file = 1; file <= 8; ++file)
            EXPECT_EQ(board.At(file, rank), Square{}) << file << "," << rank;
    }
}

// At() takes the file first. If file and rank were swapped, At(5, 1) would read a5 and find an
// empty square instead of the king.
TEST(Board, NewBoardHoldsTheInitialPosition) {
    ChessBench b;
    ExpectInitialPosition(b.board);
    EXPECT_EQ(b.board.At(5, 1), (Square{kKing, kWhite, 0}));
    EXPECT_EQ(b.board.At(5, 8), (Square{kKing, kBlack, 0}));
    EXPECT_EQ(b.board.At(5, 4), Square{});
}

// The byte offset is ((rank - 1) * 8 + file - 1) * 3. For e1 that is 4 * 3 = 12, for a7 it is 48 *
// 3 = 144, and for h8 it is 63 * 3 = 189.
TEST(Board, SquareArrayLayoutIsRankByRankFromA1) {
    ChessBench b;
    struct Row {
        int byte;
        uint8_t value;
        const char* what;
    };
    const Row rows[] = {
        {0, kRook, "a1 piece"},       {1, kWhite, "a1 colour"},
        {3, kKnight, "b1 piece"},     {12, kKing, "e1 piece"},
        {15, kBishop, "f1 piece"},    {24, kPawn, "a2 piece"},
        {25, kWhite, "a2 colour"},    {9 * 3 + 1, kWhite, "b2 col"},
        {3 * 48, kPawn, "a7 piece"},  {3 * 48 + 1, kBlack, "a7 colour"},
        {3 * 59, kQueen, "d8 piece"}, {189, kRook, "h8 rook"},
        {190, kBlack, "h8 colour"},
    };
    for (const Row& r : rows) EXPECT_EQ(b.board.Squares[r.byte], r.value) << r.what;
    EXPECT_EQ(SquareOffset(5, 1), 12);
    EXPECT_EQ(SquareOffset(8, 8), 189);
}

TEST(Board, ResetAfterMovesRestoresEverything) {
    ChessBench b;
    // The moves are chosen to leave something to reset: ten plies, a castled white king and, from
    // the closing d5, a passant mark on d6. The double step has to come last, since the next ply
    // would clear its mark.
    ASSERT_EQ(PlayMoves(b.board, "e4 e5 Nf3 Nc6 Bc4 Bc5 O-O Nf6 Rf1e1 d5"), "");
    EXPECT_EQ(b.board.PlyCount, 10);
    EXPECT_EQ(b.board.FlagsOf(kWhite).Castled, 1);
    EXPECT_EQ(b.board.MarkAt(4, 6), 1);
    b.board.ResetToStart();
    ExpectInitialPosition(b.board);
    EXPECT_EQ(b.board.KingCache[0], FileRank{});
    EXPECT_EQ(b.board.KingCache[1], FileRank{});
}

// Each write of a square keeps Regular() and the sets in step: one king of each colour, pieces of a
// colour, passant marks only on empty squares of ranks 3 and 6.
TEST(Board, RegularFollowsEveryWrite) {
    ChessBench b;
    Board& board = b.board;
    EXPECT_TRUE(board.Regular());
    board.ClearSquares();
    EXPECT_FALSE(board.Regular()) << "no kings";
    struct Write {
        int file, rank;
        Square square;
        bool regular;  // afterwards
        const char* what;
    };
    // The rows build on each other, each writing to the board the rows before it left. The queen
    // on d1, for example, replaces the second white king, which brings the count back to one and
    // makes the position regular again.
    const Write writes[] = {
        {5, 1, {kKing, kWhite, 0}, false, "white king alone"},
        {5, 8, {kKing, kBlack, 0}, true, "both kings"},
        {4, 1, {kKing, kWhite, 0}, false, "a second white king"},
        {4, 1, {kQueen, kWhite, 0}, true, "the second king turned queen"},
        {5, 3, {kNoPiece, kWhite, 1}, true, "passant mark on e3"},
        {5, 4, {kNoPiece, kWhite, 1}, false, "passant mark on e4"},
        {5, 4, {}, true, "e4 emptied"},
        {4, 6, {kPawn, kBlack, 1}, false, "mark on a square with a piece"},
        {4, 6, {kPawn, kNoColour, 0}, false, "piece without a colour"},
        {4, 6, {8, kBlack, 0}, false, "no piece code"},
        {4, 6, {kPawn, kBlack, 0}, true, "black pawn"},
        {5, 8, {}, false, "black king taken off"},
    };
    for (const Write& w : writes) {
        board.Put(w.file, w.rank, w.square);
        EXPECT_EQ(board.Regular(), w.regular) << w.what;
        // Checked after irregular writes too: the sets must match the squares even while Regular()
        // is false.
        EXPECT_TRUE(board.KeptInStep()) << w.what;
    }
    board.ResetToStart();
    EXPECT_TRUE(board.Regular());
    // A copy, not a reference, as ClearSquares() is about to empty the board's own array.
    // Restoring from it must also bring back what Regular() relies on, not only the bytes.
    const SquareArray initial = board.Squares;
    board.ClearSquares();
    board.RestoreSquares(initial);
    EXPECT_TRUE(board.Regular());
}

// History is read by ply, counted from 1, so odd entries are White's and even ones Black's. Files
// count from 1 as well: 7 is the g-file the knight left.
TEST(Board, HistoryRecordsEachPlayedMoveAtItsPly) {
    ChessBench b;
    ASSERT_EQ(PlayMoves(b.board, "e4 Nf6 Bc4"), "");
    EXPECT_EQ(b.board.HistoryAt(1).Piece, kPawn);
    EXPECT_EQ(b.board.HistoryAt(1).FromRank, 2);
    EXPECT_EQ(b.board.HistoryAt(2).Piece, kKnight);
    EXPECT_EQ(b.board.HistoryAt(2).Side, kBlack);
    EXPECT_EQ(b.board.HistoryAt(2).FromFile, 7);
    EXPECT_EQ(b.board.HistoryAt(3).Piece, kBishop);
    EXPECT_EQ(b.board.HistoryAt(3).ToFile, 3);
}

TEST(Board, MoveHistoryIsNotOverrunPastItsCapacity) {
    ChessBench b;
    // Knights shuffle out and back: 4 plies per round, 101 rounds = 404 plies.
    for (int round = 0; round < 101; ++round) ASSERT_EQ(PlayMoves(b.board, "Nf3 Nf6 Ng1 Ng8"), "") << round;
    EXPECT_EQ(b.board.PlyCount, 404);
    // PlyCount runs on past the capacity, but the last entry must keep its own move. Had ply 401
    // (Nf3) been written over it, ToFile would be 6.
    EXPECT_EQ(b.board.HistoryAt(kMoveHistoryPlies).ToFile, 7);  // ply 400 was Ng8
    EXPECT_EQ(Placement(b.board.Squares), kInitialPlacement);
}

TEST(Board, CopyCandidatesReturnsAllTenEntries) {
    ChessBench b;
    b.board.CandidateCount = 2;
    // Entry 9 lies beyond the count of 2 on purpose: the copy must carry the whole array, not only
    // the entries in use.
    b.board.Candidates[9] = FileRank{3, 4};
    const CandidateCopy copy = b.board.CopyCandidates();
    EXPECT_EQ(copy.count, 2);
    EXPECT_EQ(copy.entries[9], (FileRank{3, 4}));
}

TEST(MoveToken, EditsStayWithinEightCharacters) {
    struct Row {
        const char* start;
        char op;  // i insert, d delete, r replace
        int pos;
        const char* text;
        const char* expected;
    };
    // Positions count from 1, and what is pushed past the eighth character is lost. Replacing two
    // characters at 5 in "0-0-0000" gives "0-0-" + "0-0" + "00", nine characters, which are cut to
    // "0-0-0-00". An insert at 9 into a full token or a delete past the end changes nothing.
    const Row rows[] = {
        {"Nd2", 'i', 2, "b", "Nbd2"},          {"abcdefgh", 'i', 1, "x", "xabcdefg"},
        {"abcdefgh", 'i', 9, "x", "abcdefgh"}, {"Qxf7", 'i', 5, "+", "Qxf7+"},
        {"e8=Q", 'd', 3, "", "e8Q"},           {"e4", 'd', 5, "", "e4"},
        {"000", 'r', 1, "0-0", "0-00"},        {"0-0-0000", 'r', 5, "0-0", "0-0-0-00"},
    };
    for (const Row& r : rows) {
        MoveToken t(r.start);
        if (r.op == 'i') t.Insert(r.pos, r.text[0]);
        if (r.op == 'd') t.Delete(r.pos);
        if (r.op == 'r') t.Replace(r.pos, 2, r.text);
        EXPECT_EQ(t.View(), r.expected) << r.start << " " << r.op << r.pos;
        EXPECT_LE(t.Length(), kTokenCapacity);
    }
    // The constructor cuts to eight characters as well. Find() counts from 1, and At() past the
    // end yields a null character instead of failing.
    EXPECT_EQ(MoveToken("Nbd2+!?xyz").View(), "Nbd2+!?x");
    EXPECT_EQ(MoveToken("exd6ep").Find("ep"), 5);
    EXPECT_EQ(MoveToken("e4").At(3), '\0');
}

// The move number is (ply + 1) / 2 in whole numbers: plies 59 and 60 both give 30, and only the
// side tells them apart.
TEST(PlyToMoveNumber, OddPliesAreWhite) {
    struct Row {
        int16_t ply, number;
        Colour side;
    };
    const Row rows[] = {{1, 1, kWhite}, {2, 1, kBlack}, {3, 2, kWhite}, {59, 30, kWhite}, {60, 30, kBlack}};
    for (const Row& r : rows) {
        const MoveNumber n = PlyToMoveNumber(r.ply);
        EXPECT_EQ(n.number, r.number) << "ply " << r.ply;
        EXPECT_EQ(n.side, r.side) << "ply " << r.ply;
    }
}

}  // namespace
}  // namespace kelmarix
