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
// no line.
bool AttackedAlong(const PieceSets& sets, int k, int through, Colour enemy);

// True when the piece of colour c and kind piece on square at attacks square target.
bool PieceAttacks(const PieceSets& sets, int at, PieceCode piece, Colour c, int target);

// True when the king of colour c, which is in check, has no escape and no defence; the rules of
// IsCheckmated: defences ignore pins and en passant. c must have exactly one king. An attacker
// count outside 1..16 is an internal fault (5050) reported on board.
bool IsMated(Board& board, const PieceSets& sets, Colour c);

}  // namespace kelmarix
