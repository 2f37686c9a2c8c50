// PositionHash_test.cpp
#include "chess/PositionHash.h"

#include <gtest/gtest.h>

#include "chess/tests/ChessTestSupport.h"

namespace kelmarix {
namespace {

using testing::ChessBench;
using testing::PlayMoves;
using testing::SetPlacement;

// Pins a 16-bit position hash to fixed numbers. A board is 64 squares of three bytes (piece,
// colour, mark), and the hash sums piece and colour bytes times the prime table entry at the same
// index, with the products at odd indexes shifted up by eight bits. The tests check the table,
// then boards reached by moves or set by placement, then the sum rebuilt separately, and last the
// snapshots with and without their marked square.
TEST(PrimeTable, OneThenTheOddPrimesTo1163) {
    const PrimeTableArray& t = PrimeTable();
    EXPECT_EQ(t[0], 1);
    EXPECT_EQ(t[1], 3);
    EXPECT_EQ(t[2], 5);
    EXPECT_EQ(t[6], 17);
    EXPECT_EQ(t[191], 1163);
    // There are 191 odd primes from 3 to 1163 and 191 slots after the leading 1, so rising order
    // plus trial division proves that none is skipped.
    for (int i = 2; i < kSquareArraySize; ++i) {
        ASSERT_GT(t[i], t[i - 1]);
        for (int k = 2; k * k <= t[i]; ++k) ASSERT_NE(t[i] % k, 0) << t[i];
    }
}

TEST(HashPosition, KnownValues) {
    struct Row {
        const char* moves;
        PositionHash hash;
    };
    // From the start to "e4" the pawn's bytes add (439 - 157) + 256 * (443 - 163) = 71962, which
    // is 6426 modulo 65536, and 55368 + 6426 = 61794. The two rows with 24610 differ in whose turn
    // it is, which the hash ignores.
    const Row rows[] = {
        {"", 55368},      {"e4", 61794},       {"Nf3", 65531},
        {"e4 e5", 24610}, {"e3 e5 e4", 24610}, {"Nf3 Nf6 Ng1 Ng8", 55368},
    };
    for (const Row& r : rows) {
        ChessBench b;
        ASSERT_EQ(PlayMoves(b.board, r.moves), "") << r.moves;
        EXPECT_EQ(HashPosition(b.board), r.hash) << "after '" << r.moves << "'";
    }
}

TEST(HashPosition, TranspositionsHashEqually) {
    ChessBench a, b;
    ASSERT_EQ(PlayMoves(a.board, "Nf3 Nf6 c4"), "");
    ASSERT_EQ(PlayMoves(b.board, "c4 Nf6 Nf3"), "");
    EXPECT_EQ(HashPosition(a.board), HashPosition(b.board));
    EXPECT_NE(HashPosition(a.board), 55368);
}

TEST(HashPosition, PlacementsByHand) {
    struct Row {
        const char* placement;
        PositionHash hash;
    };
    // The king on e1 fills bytes 12 and 13: 6 * 41 + 1 * 43 * 256 = 11254 for White, and colour
    // value 2 gives 246 + 22016 = 22262 for Black.
    const Row rows[] = {
        {"8/8/8/8/8/8/8/8", 0},
        {"8/8/8/8/8/8/8/4K3", 11254},
        {"8/8/8/8/8/8/8/4k3", 22262},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR", 61794},
    };
    for (const Row& r : rows) {
        ChessBench b;
        SetPlacement(b.board, r.placement);
        EXPECT_EQ(HashPosition(b.board), r.hash) << r.placement;
    }
}

TEST(HashPosition, MarkedSquareContributesNothing) {
    ChessBench b;
    ASSERT_EQ(PlayMoves(b.board, "e4"), "");
    ASSERT_EQ(b.board.At(5, 3), (Square{kNoPiece, kWhite, 1}));
    const PositionHash marked = HashPosition(b.board);
    b.board.Put(5, 3, Square{});
    EXPECT_EQ(HashPosition(b.board), marked);
    EXPECT_EQ(marked, 61794);
}

TEST(HashPosition, WrapsModulo65536) {
    // Queens on every square but the mark bytes: far beyond 16 bits before reduction.
    SquareArray squares{};
    for (int s = 0; s < 64; ++s) {
        squares[3 * s] = kQueen;
        squares[3 * s + 1] = kBlack;
    }
    uint64_t wide = 0;
    for (int i = 0; i < kSquareArraySize; ++i) {
        if (i % 3 == 2) continue;
        const uint64_t v = uint64_t{squares[i]} * PrimeTable()[i];
        // The shift follows the byte index, not the field: on the first square the colour byte
        // (index 1) is shifted, on the second the piece byte (index 3).
        wide += (i + 1) % 2 == 0 ? v << 8 : v;
    }
    EXPECT_EQ(HashSquares(squares), static_cast<PositionHash>(wide % 65536));
}

TEST(TakeSnapshot, WithAndWithoutBlankedMarks) {
    ChessBench b;
    ASSERT_EQ(PlayMoves(b.board, "e4"), "");
    const int e3 = SquareOffset(5, 3);
    const BoardSnapshot kept = TakeSnapshot(b.board, false);
    EXPECT_EQ(kept, b.board.Squares);
    EXPECT_EQ(kept[e3], 0);
    EXPECT_EQ(kept[e3 + 1], kWhite);
    EXPECT_EQ(kept[e3 + 2], 1);
    const BoardSnapshot blanked = TakeSnapshot(b.board, true);
    EXPECT_EQ(blanked[e3], 0);
    // Blanking wipes the colour byte of the marked square together with its mark.
    EXPECT_EQ(blanked[e3 + 1], 0);
    EXPECT_EQ(blanked[e3 + 2], 0);
    for (int i = 0; i < kSquareArraySize; ++i) {
        if (i < e3 || i > e3 + 2) {
            EXPECT_EQ(blanked[i], kept[i]) << "byte " << i;
        }
    }
    EXPECT_EQ(b.board.MarkAt(5, 3), 1);  // the board itself is untouched
}

}  // namespace
}  // namespace kelmarix
