// PositionKey.cpp
#include "classify/PositionKey.h"

#include <bit>

#include "chess/Attacks.h"

namespace kelmarix {
namespace {

// The rights that the flags still allow and the pieces still stand for: a rook taken on its square
// takes its right with it, although no flag records that.
void AddCastlingRights(const Board& board, Colour colour, int shift, uint16_t& state) {
    const CastlingFlags& flags = board.FlagsOf(colour);
    const int rank = colour == kWhite ? 1 : 8;
    if (flags.Castled || flags.KingMoved || board.At(5, rank) != Square{kKing, colour, 0}) return;
    if (!flags.KingRookMoved && board.At(8, rank) == Square{kRook, colour, 0}) state |= 1u << shift;
    if (!flags.QueenRookMoved && board.At(1, rank) == Square{kRook, colour, 0}) state |= 1u << (shift + 1);
}

// True when the side to move can take en passant on (file, rank) without exposing its king.
bool PassantCaptureLegal(Board& board, int file, int rank) {
    const Colour side = board.SideToMove();
    const int pawnRank = side == kWhite ? 5 : 4;  // where the pawn that made the double step stands
    if (board.At(file, pawnRank) != Square{kPawn, Opponent(side), 0}) return false;
    for (int from : {file - 1, file + 1}) {
        if (from < 1 || from > 8 || board.At(from, pawnRank) != Square{kPawn, side, 0}) continue;
        const SquareArray savedSquares = board.Squares;
        const auto savedKings = board.KingCache;
        const auto savedAttackers = board.Attackers;
        const int16_t savedAttackerCount = board.AttackerCount;
        board.Put(from, pawnRank, Square{});
        board.Put(file, pawnRank, Square{});
        board.Put(file, rank, Square{kPawn, side, 0});
        const bool exposed = KingAttacked(board, side);
        board.RestoreSquares(savedSquares);
        board.KingCache = savedKings;
        board.Attackers = savedAttackers;
        board.AttackerCount = savedAttackerCount;
        if (!exposed) return true;
    }
    return false;
}

// The side to move, the castling rights and the en passant file, once the square of a passant mark
// (if any) is known.
void AddState(Board& board, int passantFile, int passantRank, PositionKey& key) {
    if (board.SideToMove() == kBlack) key.state |= 1;
    AddCastlingRights(board, kWhite, 1, key.state);
    AddCastlingRights(board, kBlack, 3, key.state);
    // A mark left by the side to move itself is stale (it cannot be taken); only the opponent's counts.
    if (passantFile != 0) {
        const Colour markColour = board.ColourAt(passantFile, passantRank);
        if (markColour != board.SideToMove() && PassantCaptureLegal(board, passantFile, passantRank)) {
            key.state |= static_cast<uint16_t>(passantFile << 5);
        }
    }
}

}  // namespace

PositionKey KeyOfPositionByScan(Board& board) {
    PositionKey key;
    int passantFile = 0, passantRank = 0;
    for (int s = 0; s < 64; ++s) {
        const uint8_t piece = board.Squares[3 * s];
        const uint8_t colour = board.Squares[3 * s + 1];
        if (piece != kNoPiece) {
            for (int b = 0; b < 3; ++b) {
                if ((piece >> b & 1) != 0) key.placement[static_cast<std::size_t>(b)] |= Bit(s);
            }
            if (colour == kBlack) key.placement[3] |= Bit(s);
        } else if (board.Squares[3 * s + 2] != 0) {
            passantFile = FileOfIndex(s);
            passantRank = RankOfIndex(s);
        }
    }
    AddState(board, passantFile, passantRank, key);
    return key;
}

PositionKey KeyOfPosition(Board& board) {
    if (!board.Regular()) return KeyOfPositionByScan(board);
    // Every occupied square holds a piece (1..6) of a colour, so the sets give its bits directly.
    const PieceSets& sets = board.Sets();
    const auto& p = sets.byPiece;
    PositionKey key;
    key.placement[0] = p[kPawn] | p[kBishop] | p[kQueen];
    key.placement[1] = p[kKnight] | p[kBishop] | p[kKing];
    key.placement[2] = p[kRook] | p[kQueen] | p[kKing];
    key.placement[3] = sets.byColour[kBlack];
    // The walk takes the last marked empty square: the highest of the set.
    const SquareSet marked = board.MarkedSquares() & ~sets.occupied;
    int passantFile = 0, passantRank = 0;
    if (marked != 0) {
        const int s = std::bit_width(marked) - 1;
        passantFile = FileOfIndex(s);
        passantRank = RankOfIndex(s);
    }
    AddState(board, passantFile, passantRank, key);
    return key;
}

std::array<bool, 4> CastlingRightsOf(const PositionKey& key) {
    return {(key.state & 2) != 0, (key.state & 4) != 0, (key.state & 8) != 0, (key.state & 16) != 0};
}

char PassantFileOf(const PositionKey& key) {
    const int file = (key.state >> 5) & 15;
    return file == 0 ? char{0} : static_cast<char>('a' + file - 1);
}

}  // namespace kelmarix
