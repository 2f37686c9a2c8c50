// Attacks.cpp
#include "chess/Attacks.h"

#include "chess/BoardGeometry.h"

namespace kelmarix {
namespace {

// Walks from (file, rank) along the step and returns the first square holding a piece, or false.
bool FirstPieceOnRay(const Board& board, int file, int rank, Step step, int& hitFile, int& hitRank) {
    const int n = StepsToEdge(file, rank, step);
    const int delta = StepOffset(step);
    int o = SquareOffset(file, rank);
    for (int k = 1; k <= n; ++k) {
        o += delta;
        if (board.Squares[o] != kNoPiece) {
            hitFile = file + k * step.df;
            hitRank = rank + k * step.dr;
            return true;
        }
    }
    return false;
}

bool HoldsPiece(const Board& board, int file, int rank, PieceCode piece, Colour colour) {
    return OnBoard(file, rank) && board.PieceAt(file, rank) == piece && board.ColourAt(file, rank) == colour;
}

struct AttackScan {
    Board& board;
    Colour enemy;
    bool collecting;
    int found = 0;

    void Add(PieceCode piece, int file, int rank) {
        ++found;
        if (!collecting) return;  // only the answer is wanted
        // Counted beyond the list's capacity but not stored; the mate test treats that as a fault.
        if (board.AttackerCount < kAttackerCapacity) {
            board.Attackers[board.AttackerCount] =
                AttackerEntry{piece, static_cast<int16_t>(file), static_cast<int16_t>(rank)};
        }
        ++board.AttackerCount;
    }

    void Rays(int kFile, int kRank, const std::array<Step, 4>& steps, PieceCode sliderA, PieceCode sliderB) {
        for (const Step& step : steps) {
            int f = 0, r = 0;
            if (!FirstPieceOnRay(board, kFile, kRank, step, f, r)) continue;
            const PieceCode p = board.PieceAt(f, r);
            if (board.ColourAt(f, r) == enemy && (p == sliderA || p == sliderB)) Add(p, f, r);
        }
    }
};

// Whether any enemy piece attacks (kf, kr): the same squares as the groups below, walked on byte
// offsets and left at the first attacker, for callers that want only the answer.
bool AnyAttacker(const Board& board, int kf, int kr, Colour enemy) {
    const uint8_t* sq = board.Squares.data();
    const int ko = SquareOffset(kf, kr);
    const int s = 8 * (kr - 1) + kf - 1;
    auto slidersAttack = [&](const std::array<Step, 4>& steps, const std::array<int, 4>& lengths, PieceCode a,
                             PieceCode b) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const int n = lengths[i], delta = StepOffset(steps[i]);
            for (int k = 1, o = ko + delta; k <= n; ++k, o += delta) {
                if (sq[o] == kNoPiece) continue;
                if (sq[o + 1] == enemy && (sq[o] == a || sq[o] == b)) return true;
                break;
            }
        }
        return false;
    };
    auto holds = [&](int f, int r, PieceCode piece) {
        if (!OnBoard(f, r)) return false;
        const int o = SquareOffset(f, r);
        return sq[o] == piece && sq[o + 1] == enemy;
    };
    // The cheap neighbour tests first; the order does not change the answer.
    auto holdsAny = [&](const StepTargets& targets, PieceCode piece) {
        for (int i = 0; i < targets.count; ++i) {
            const int o = targets.offsets[i];
            if (sq[o] == piece && sq[o + 1] == enemy) return true;
        }
        return false;
    };
    if (holdsAny(kKnightTargets[s], kKnight) || holdsAny(kKingTargets[s], kKing)) return true;
    const int pawnRank = enemy == kWhite ? kr - 1 : kr + 1;
    if (holds(kf - 1, pawnRank, kPawn) || holds(kf + 1, pawnRank, kPawn)) return true;
    return slidersAttack(kDiagonalSteps, kDiagonalRayLengths[s], kBishop, kQueen) ||
           slidersAttack(kStraightSteps, kStraightRayLengths[s], kRook, kQueen);
}

FileRank ScanForKing(const Board& board, Colour c) {
    for (int rank = 1; rank <= 8; ++rank) {
        for (int file = 1; file <= 8; ++file) {
            if (HoldsPiece(board, file, rank, kKing, c)) {
                return FileRank{static_cast<int16_t>(file), static_cast<int16_t>(rank)};
            }
        }
    }
    return FileRank{};
}

// The squares a piece of colour c could capture on or step onto (file, rank) from, ignoring pins:
// a queen or bishop first met on a diagonal, a queen or rook first met on a line, a knight.
bool PieceReaches(const Board& board, Colour c, int file, int rank) {
    for (const Step& step : kDiagonalSteps) {
        int f = 0, r = 0;
        if (FirstPieceOnRay(board, file, rank, step, f, r) && board.ColourAt(f, r) == c &&
            (board.PieceAt(f, r) == kBishop || board.PieceAt(f, r) == kQueen)) {
            return true;
        }
    }
    for (const Step& step : kStraightSteps) {
        int f = 0, r = 0;
        if (FirstPieceOnRay(board, file, rank, step, f, r) && board.ColourAt(f, r) == c &&
            (board.PieceAt(f, r) == kRook || board.PieceAt(f, r) == kQueen)) {
            return true;
        }
    }
    for (const Step& step : kKnightSteps) {
        if (HoldsPiece(board, file + step.df, rank + step.dr, kKnight, c)) return true;
    }
    return false;
}

// A pawn of colour c on a diagonal neighbour one rank behind (file, rank) in its moving direction.
bool PawnCaptures(const Board& board, Colour c, int file, int rank) {
    const int behind = c == kWhite ? rank - 1 : rank + 1;
    return HoldsPiece(board, file - 1, behind, kPawn, c) || HoldsPiece(board, file + 1, behind, kPawn, c);
}

// A pawn of colour c that can step onto the empty square (file, rank), by a single step or by a
// double step onto rank 4 (white) or 5 (black) over an empty square.
bool PawnSteps(const Board& board, Colour c, int file, int rank) {
    if (board.PieceAt(file, rank) != kNoPiece) return false;
    const int back = c == kWhite ? -1 : 1;
    if (HoldsPiece(board, file, rank + back, kPawn, c)) return true;
    const int doubleStepRank = c == kWhite ? 4 : 5;
    return rank == doubleStepRank && board.PieceAt(file, rank + back) == kNoPiece &&
           HoldsPiece(board, file, rank + 2 * back, kPawn, c);
}

int Sign(int v) {
    return (v > 0) - (v < 0);
}

}  // namespace

bool KingAttacked(Board& board, Colour c, bool collecting) {
    board.AttackerCount = 0;
    FileRank& cache = board.KingCache[c == kWhite ? 0 : 1];
    FileRank king = cache;
    if (king.rank == 0 || !HoldsPiece(board, king.file, king.rank, kKing, c)) {
        king = ScanForKing(board, c);
        if (king.rank == 0) board.ReportFault("9---Logic Error", 999, 5019);
    }
    cache = king;

    const int kf = king.file, kr = king.rank;
    const Colour enemy = Opponent(c);
    if (!collecting) return AnyAttacker(board, kf, kr, enemy);
    AttackScan scan{board, enemy, collecting};
    auto done = [&] { return scan.found > 0 && !collecting; };

    scan.Rays(kf, kr, kDiagonalSteps, kBishop, kQueen);
    if (done()) return true;
    scan.Rays(kf, kr, kStraightSteps, kRook, kQueen);
    if (done()) return true;
    for (const Step& step : kStraightSteps) {
        if (HoldsPiece(board, kf + step.df, kr + step.dr, kKing, enemy))
            scan.Add(kKing, kf + step.df, kr + step.dr);
    }
    if (done()) return true;
    for (const Step& step : kDiagonalNeighbourSteps) {
        const int f = kf + step.df, r = kr + step.dr;
        if (HoldsPiece(board, f, r, kKing, enemy)) scan.Add(kKing, f, r);
        // A white pawn attacks upwards, so it stands one rank below the king; a black one above.
        const int pawnStep = enemy == kWhite ? -1 : 1;
        if (step.dr == pawnStep && HoldsPiece(board, f, r, kPawn, enemy)) scan.Add(kPawn, f, r);
    }
    if (done()) return true;
    for (const Step& step : kKnightSteps) {
        const int f = kf + step.df, r = kr + step.dr;
        if (HoldsPiece(board, f, r, kKnight, enemy)) scan.Add(kKnight, f, r);
    }
    return scan.found > 0;
}

bool IsCheckmated(Board& board, Colour c) {
    const FileRank king = ScanForKing(board, c);
    if (king.rank == 0) board.ReportFault("9---Logic Error", 999, 5040);

    // Escapes: the king tried on each neighbour not held by its own side, on a copy of the squares.
    const SquareArray saved = board.Squares;
    const Square kingSquare = board.At(king.file, king.rank);
    for (const Step& step : kKingSteps) {
        const int f = king.file + step.df, r = king.rank + step.dr;
        if (!OnBoard(f, r)) continue;
        if (board.PieceAt(f, r) != kNoPiece && board.ColourAt(f, r) == c) continue;
        board.Put(king.file, king.rank, Square{});
        board.Put(f, r, kingSquare);
        const bool attacked = KingAttacked(board, c);
        board.RestoreSquares(saved);
        if (!attacked) return false;
    }

    KingAttacked(board, c, true);
    if (board.AttackerCount < 1 || board.AttackerCount > kAttackerCapacity) {
        board.ReportFault("9---Logic Error", 999, 5050);
    }
    if (board.AttackerCount >= 2) return true;

    const AttackerEntry a = board.Attackers[0];
    if (a.piece == kKnight || a.piece == kPawn) {
        return !(PieceReaches(board, c, a.file, a.rank) || PawnCaptures(board, c, a.file, a.rank));
    }

    const int dr = king.rank - a.rank, df = king.file - a.file;
    if (!(dr == 0 || df == 0 || dr == df || dr == -df)) board.ReportFault("9---Logic Error", 999, 5030);
    const Step toKing{Sign(dr), Sign(df)};
    for (int f = a.file, r = a.rank; !(f == king.file && r == king.rank); f += toKing.df, r += toKing.dr) {
        if (PieceReaches(board, c, f, r) || PawnSteps(board, c, f, r)) return false;
        if (f == a.file && r == a.rank && PawnCaptures(board, c, f, r)) return false;
    }
    return true;
}

}  // namespace kelmarix
