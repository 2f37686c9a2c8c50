// SetAttacks.cpp
#include "chess/SetAttacks.h"

#include <bit>

namespace kelmarix {
namespace {

// The first pieces along the four directions from first that are in targets.
SquareSet FirstOnRays(int k, int first, SquareSet occupied, SquareSet targets) {
    SquareSet found = 0;
    for (int d = first; d < first + 4; ++d) {
        if ((kRays[k][d] & targets) == 0) continue;
        const int hit = FirstOnRay(k, d, occupied);
        if (hit >= 0) found |= Bit(hit) & targets;
    }
    return found;
}

// A piece of colour c that could capture on or step onto square s, ignoring pins: a queen or bishop
// first met on a diagonal, a queen or rook first met on a line, a knight.
bool PieceReaches(const PieceSets& sets, Colour c, int s) {
    const SquareSet queens = sets.Of(kQueen, c);
    return (kKnightSets[s] & sets.Of(kKnight, c)) != 0 ||
           FirstOnRays(s, 0, sets.occupied, sets.Of(kBishop, c) | queens) != 0 ||
           FirstOnRays(s, 4, sets.occupied, sets.Of(kRook, c) | queens) != 0;
}

// A pawn of colour c one rank behind s on a neighbouring file, in its moving direction.
bool PawnCaptures(const PieceSets& sets, Colour c, int s) {
    return (kPawnAttackers[c][s] & sets.Of(kPawn, c)) != 0;
}

// A pawn of colour c that can step onto the empty square s: by one step, or by a double step onto
// rank 4 (white) or 5 (black) over an empty square.
bool PawnSteps(const PieceSets& sets, Colour c, int s) {
    if (sets.occupied & Bit(s)) return false;
    const int rank = RankOfIndex(s), back = c == kWhite ? -1 : 1;
    const SquareSet pawns = sets.Of(kPawn, c);
    const int behind = rank + back;
    if (behind < 1 || behind > 8) return false;
    if (pawns & Bit(s + 8 * back)) return true;
    return rank == (c == kWhite ? 4 : 5) && (sets.occupied & Bit(s + 8 * back)) == 0 &&
           (pawns & Bit(s + 16 * back)) != 0;
}

int Sign(int v) {
    return (v > 0) - (v < 0);
}

}  // namespace

bool AttackedBy(const PieceSets& sets, int k, Colour enemy) {
    const SquareSet theirs = sets.byColour[enemy];
    if (kKnightSets[k] & sets.byPiece[kKnight] & theirs) return true;
    if (kKingSets[k] & sets.byPiece[kKing] & theirs) return true;
    if (kPawnAttackers[enemy][k] & sets.byPiece[kPawn] & theirs) return true;
    const SquareSet queens = sets.byPiece[kQueen];
    return FirstOnRays(k, 0, sets.occupied, (sets.byPiece[kBishop] | queens) & theirs) != 0 ||
           FirstOnRays(k, 4, sets.occupied, (sets.byPiece[kRook] | queens) & theirs) != 0;
}

SquareSet AttackersOf(const PieceSets& sets, int k, Colour enemy) {
    const SquareSet theirs = sets.byColour[enemy];
    const SquareSet queens = sets.byPiece[kQueen];
    return (kKnightSets[k] & sets.byPiece[kKnight] & theirs) | (kKingSets[k] & sets.byPiece[kKing] & theirs) |
           (kPawnAttackers[enemy][k] & sets.byPiece[kPawn] & theirs) |
           FirstOnRays(k, 0, sets.occupied, (sets.byPiece[kBishop] | queens) & theirs) |
           FirstOnRays(k, 4, sets.occupied, (sets.byPiece[kRook] | queens) & theirs);
}

bool IsMated(Board& board, const PieceSets& sets, Colour c) {
    const Colour enemy = Opponent(c);
    const int king = std::countr_zero(sets.Of(kKing, c));

    // Escapes: the king moved to each neighbour not held by its own side, any enemy piece there taken.
    for (SquareSet escapes = kKingSets[king] & ~sets.byColour[c]; escapes != 0; escapes &= escapes - 1) {
        const int e = std::countr_zero(escapes);
        PieceSets trial = sets;
        const SquareSet moved = Bit(king) | Bit(e);
        for (SquareSet& s : trial.byPiece) s &= ~Bit(e);
        trial.byColour[enemy] &= ~Bit(e);
        trial.occupied = (trial.occupied & ~Bit(king)) | Bit(e);
        trial.byPiece[kKing] ^= moved;
        trial.byColour[c] ^= moved;
        if (!AttackedBy(trial, e, enemy)) return false;
    }

    const SquareSet attackers = AttackersOf(sets, king, enemy);
    // At most 16 pieces of a colour exist, so only none is outside the attacker list's 1..16.
    if (attackers == 0) board.ReportFault("9---Logic Error", 999, 5050);
    if (!SingleSquare(attackers)) return true;

    const int a = std::countr_zero(attackers);
    if ((sets.byPiece[kKnight] | sets.byPiece[kPawn]) & attackers) {
        return !(PieceReaches(sets, c, a) || PawnCaptures(sets, c, a));
    }
    // A sliding attacker: the squares from it towards the king, its own first; on its square a pawn
    // capture also defends.
    const int step = 8 * Sign(RankOfIndex(king) - RankOfIndex(a)) + Sign(FileOfIndex(king) - FileOfIndex(a));
    for (int s = a; s != king; s += step) {
        if (PieceReaches(sets, c, s) || PawnSteps(sets, c, s)) return false;
        if (s == a && PawnCaptures(sets, c, s)) return false;
    }
    return true;
}

}  // namespace kelmarix
