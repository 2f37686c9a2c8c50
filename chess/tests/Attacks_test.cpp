// Attacks_test.cpp
#include "chess/Attacks.h"

#include <gtest/gtest.h>

#include "chess/MoveError.h"
#include "chess/San.h"
#include "chess/tests/ChessTestSupport.h"
#include "console/Termination.h"

namespace kelmarix {
namespace {

using testing::ChessBench;
using testing::PlayMoves;
using testing::SetPlacement;

TEST(KingAttacked, Placements) {
    struct Row {
        const char* placement;
        Colour king;
        bool attacked;
        int attackers;  // in collecting mode
    };
    const Row rows[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", kWhite, false, 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", kBlack, false, 0},
        {"k7/8/5n2/8/4K3/8/8/8", kWhite, true, 1},      // knight
        {"k7/8/8/3p4/4K3/8/8/8", kWhite, true, 1},      // black pawn above attacks
        {"k7/8/8/8/4K3/3p4/8/8", kWhite, false, 0},     // black pawn below does not
        {"k7/8/8/4k3/3P4/8/8/K7", kBlack, true, 1},     // white pawn below attacks
        {"k7/8/3P4/4k3/8/8/8/K7", kBlack, false, 0},    // white pawn above does not
        {"4r3/8/8/8/8/8/4N3/4K3", kWhite, false, 0},    // ray blocked by own piece
        {"4r3/8/8/8/8/8/4n3/4K3", kWhite, false, 0},    // blocked by an enemy knight that does not attack
        {"8/8/8/8/8/8/3k4/4K3", kWhite, true, 1},       // enemy king on a diagonal neighbour
        {"8/8/8/8/8/8/4k3/4K3", kWhite, true, 1},       // enemy king on a straight neighbour
        {"4r3/8/8/8/7b/8/8/4K3", kWhite, true, 2},      // rook and bishop
        {"4q3/8/8/8/1b5q/8/3n4/4K3", kWhite, true, 2},  // two queens; the bishop is blocked
    };
    for (const Row& r : rows) {
        ChessBench b;
        SetPlacement(b.board, r.placement);
        EXPECT_EQ(KingAttacked(b.board, r.king), r.attacked) << r.placement;
        EXPECT_EQ(KingAttacked(b.board, r.king, true), r.attacked) << r.placement;
        EXPECT_EQ(b.board.AttackerCount, r.attackers) << r.placement;
    }
}

TEST(KingAttacked, CollectingListsPieceAndSquare) {
    ChessBench b;
    ASSERT_EQ(PlayMoves(b.board, "f3 e5 g4"), "");
    b.board.Put(8, 4, Square{kQueen, kBlack, 0});  // queen on h4, the diagonal to e1 open
    ASSERT_TRUE(KingAttacked(b.board, kWhite, true));
    ASSERT_EQ(b.board.AttackerCount, 1);
    EXPECT_EQ(b.board.Attackers[0], (AttackerEntry{kQueen, 8, 4}));
    EXPECT_EQ(b.board.KingCache[0], (FileRank{5, 1}));
}

TEST(KingAttacked, StaleCacheIsVerified) {
    ChessBench b;
    b.board.KingCache[0] = FileRank{4, 4};  // no king there
    SetPlacement(b.board, "k7/8/8/8/8/8/8/6rK");
    EXPECT_TRUE(KingAttacked(b.board, kWhite));
    EXPECT_EQ(b.board.KingCache[0], (FileRank{8, 1}));
}

TEST(IsCheckmated, MatesAndTheirBlindSpots) {
    struct Row {
        const char* name;
        const char* placement;  // with white to move
        int16_t plyCount;       // 1 for black to move
        const char* token;
        bool played;
        int code;
    };
    const Row rows[] = {
        // A knight check that a pawn can take is no mate.
        {"knight check, pawn takes", "k7/8/8/8/1n6/8/3PPP2/3QKB2", 1, "Nd3++", false, 26},
        {"knight check, pawn takes", "k7/8/8/8/1n6/8/3PPP2/3QKB2", 1, "Nd3+", true, 0},
        // A distant check blocked by a pinned knight counts as defended: no mate.
        {"pinned blocker", "4kb2/3p1p2/2N1n3/8/8/8/8/Q3R2K", 0, "Qa8++", false, 26},
        {"pinned blocker", "4kb2/3p1p2/2N1n3/8/8/8/8/Q3R2K", 0, "Qa8+", true, 0},
        // A pawn check that only an en passant capture could answer is mate.
        {"en passant is no defence", "8/8/7R/4k3/1N2p3/2P5/3P4/5R1K", 0, "d4++", true, 0},
        {"en passant is no defence", "8/8/7R/4k3/1N2p3/2P5/3P4/5R1K", 0, "d4+", true, kMateNotMarked},
        // Double check without an escape is mate.
        {"double check", "kb6/1p6/N7/8/8/8/8/R3K3", 0, "Nc7++", true, 0},
        {"double check", "kb6/1p6/N7/8/8/8/8/R3K3", 0, "Nc7+", true, kMateNotMarked},
    };
    for (const Row& r : rows) {
        ChessBench b;
        SetPlacement(b.board, r.placement);
        b.board.PlyCount = r.plyCount;
        const SanResult result = PlaySanMove(b.board, r.token);
        EXPECT_EQ(result.played, r.played) << r.name << ": " << r.token;
        EXPECT_EQ(result.code, r.code) << r.name << ": " << r.token;
    }
}

TEST(IsCheckmated, ScholarsMate) {
    ChessBench b;
    ASSERT_EQ(PlayMoves(b.board, "e4 e5 Bc4 Nc6 Qh5 Nf6 Qxf7++"), "");
    ASSERT_TRUE(KingAttacked(b.board, kBlack, true));
    ASSERT_EQ(b.board.AttackerCount, 1);
    EXPECT_EQ(b.board.Attackers[0], (AttackerEntry{kQueen, 6, 7}));
    const SquareArray before = b.board.Squares;
    EXPECT_TRUE(IsCheckmated(b.board, kBlack));
    EXPECT_EQ(b.board.Squares, before);
}

TEST(IsCheckmated, EscapesCapturesAndBlocks) {
    struct Row {
        const char* name;
        const char* placement;
        Colour c;
        bool mate;
    };
    const Row rows[] = {
        {"king escapes", "4k3/8/8/8/8/8/8/4R2K", kBlack, false},
        {"back rank", "R3k3/8/4K3/8/8/8/8/8", kBlack, true},
        {"back rank behind own pawns", "R5k1/5ppp/8/8/8/8/8/6K1", kBlack, true},
        {"rook blocks on d8", "R3k3/8/4K3/8/8/8/8/3r4", kBlack, false},
        {"rook takes a8", "R3k3/8/4K3/8/8/8/8/r7", kBlack, false},
        {"three rooks", "7k/8/8/7r/K6r/7r/8/8", kWhite, true},
        {"pawn double step between", "7k/8/8/7r/K6r/7r/2P5/8", kWhite, false},
    };
    for (const Row& r : rows) {
        ChessBench b;
        SetPlacement(b.board, r.placement);
        const Colour c = r.c;
        ASSERT_TRUE(KingAttacked(b.board, c)) << r.name;
        const SquareArray before = b.board.Squares;
        EXPECT_EQ(IsCheckmated(b.board, c), r.mate) << r.name;
        EXPECT_EQ(b.board.Squares, before) << r.name;
    }
}

TEST(Attacks, InternalFaults) {
    struct Row {
        const char* name;
        const char* placement;
        int which;  // 0 attack test, 1 mate test
        int reference;
    };
    const Row rows[] = {
        {"no king in the attack test", "8/8/8/8/8/8/8/k7", 0, 5019},
        {"no king in the mate test", "8/8/8/8/8/8/8/k7", 1, 5040},
        {"mate test without a check", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", 1, 5050},
    };
    for (const Row& r : rows) {
        ChessBench b;
        SetPlacement(b.board, r.placement);
        if (r.which == 0) {
            EXPECT_THROW(KingAttacked(b.board, kWhite), ChessFault) << r.name;
        } else {
            EXPECT_THROW(IsCheckmated(b.board, kWhite), ChessFault) << r.name;
        }
        EXPECT_EQ(b.reporter.ReferenceNumber(), r.reference) << r.name;
        EXPECT_EQ(b.reporter.Code(), "9---") << r.name;
        EXPECT_EQ(b.reporter.Text(), "Logic Error") << r.name;
    }
}

}  // namespace
}  // namespace kelmarix
