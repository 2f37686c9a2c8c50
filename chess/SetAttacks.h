// SetAttacks.h
// The attack test and the mate test on the position as sets (PieceSets). They answer exactly as the
// tests that walk the square array (Attacks.h): the same groups of attackers, the same escapes and
// defences; only the walking is replaced by table look-ups and the first square of a ray.
#pragma once

#include "chess/Board.h"
#include "chess/PieceSets.h"

namespace kelmarix {

// True when a piece of colour enemy attacks square k.
bool AttackedBy(const PieceSets& sets, int k, Colour enemy);

// Every piece of colour enemy that attacks square k: first pieces on the diagonals (bishops, queens)
// and on the lines (rooks, queens), kings and pawns next to it, knights a knight's step away.
SquareSet AttackersOf(const PieceSets& sets, int k, Colour enemy);

// True when the first piece from square k along the line through square through is a bishop or
// queen (on a diagonal) or a rook or queen (on a line) of colour enemy; false when the squares share
// no line. Inline, as the move finder's check tests call it twice per ply.
inline bool AttackedAlong(const PieceSets& sets, int k, int through, Colour enemy) {
    const int d = kDirectionTo[k][through];
    if (d < 0) return false;
    const SquareSet sliders =
        (sets.byPiece[d < 4 ? kBishop : kRook] | sets.byPiece[kQueen]) & sets.byColour[enemy];
    if ((kRays[k][d] & sliders) == 0) return false;
    return (Bit(FirstOnRay(k, d, sets.occupied)) & sliders) != 0;
}

// True when the piece of colour c and kind piece on square at attacks square target.
inline bool PieceAttacks(const PieceSets& sets, int at, PieceCode piece, Colour c, int target) {
    switch (piece) {
        case kPawn:
            return (kPawnAttackers[c][target] & Bit(at)) != 0;
        case kKnight:
            return (kKnightSets[at] & Bit(target)) != 0;
        case kKing:
            return (kKingSets[at] & Bit(target)) != 0;
        default: {
            const int d = kDirectionTo[at][target];
            if (d < 0 || (piece == kBishop && d >= 4) || (piece == kRook && d < 4)) return false;
            return FirstOnRay(at, d, sets.occupied) == target;
        }
    }
}

// True when the king of colour c, which is in check, has no escape and no defence; the rules of
// IsCheckmated: defences ignore pins and en passant. c must have exactly one king. An attacker
// count outside 1..16 is an internal fault (5050) reported on board.
bool IsMated(Board& board, const PieceSets& sets, Colour c);

}  // namespace kelmarix
