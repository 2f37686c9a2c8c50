// MoveFinder.cpp
#include "chess/MoveFinder.h"

#include <cstdlib>

#include <bit>

#include "chess/Attacks.h"
#include "chess/BoardGeometry.h"
#include "chess/MoveError.h"
#include "chess/SetAttacks.h"

namespace kelmarix {
namespace {

// The steps that every ply runs (the pawn finders, the choice among candidates, the resolution, the
// move on the sets and its record) are declared inline, so that the compiler folds them into the one
// call that makes a move: their calls cost as much as some of them do.

void SetCode(MoveRecord& move, uint8_t code) {
    move.ErrorCode = code;
    move.ErrorFlag = 1;
}

// The step from a pawn's target back towards its origin: -1 for white, +1 for black.
int BackStep(Colour side) {
    return side == kWhite ? -1 : 1;
}

bool HoldsOwn(const Board& board, int file, int rank, PieceCode piece, Colour side) {
    return OnBoard(file, rank) && board.PieceAt(file, rank) == piece && board.ColourAt(file, rank) == side;
}

void CheckPromotion(MoveRecord& move) {
    const bool lastRank = move.ToRank == 1 || move.ToRank == 8;
    if (lastRank && move.Promotion == kNoPiece) SetCode(move, kPromotionMissing);
    if (!lastRank && move.Promotion != kNoPiece) SetCode(move, kPromotionTooEarly);
}

// Codes 16 and 17 do not stop the push finder; a later failure replaces them.
inline void FindPawnPush(Board& board) {
    MoveRecord& m = board.Move;
    const int d = BackStep(m.Side);
    CheckPromotion(m);
    if (board.PieceAt(m.ToFile, m.ToRank) != kNoPiece) return SetCode(m, kPushOntoPiece);
    const int r = m.ToRank + d;
    if (r == 0 || r == 9) return SetCode(m, kOffBoard);
    if (board.PieceAt(m.ToFile, r) != kNoPiece) {
        if (HoldsOwn(board, m.ToFile, r, kPawn, m.Side)) {
            m.FromRank = static_cast<int16_t>(r);
            return;
        }
        return SetCode(m, kBlocked);
    }
    const int r2 = m.ToRank + 2 * d;
    if (r2 != (m.Side == kWhite ? 2 : 7)) return SetCode(m, kBadDoubleStep);
    if (!HoldsOwn(board, m.FromFile, r2, kPawn, m.Side)) return SetCode(m, kNoPawnOnOrigin);
    m.FromRank = static_cast<int16_t>(r2);
}

// Codes 5, 13, 16 and 17 do not stop the capture finder; the last one set stands.
inline void FindPawnCapture(Board& board) {
    MoveRecord& m = board.Move;
    const int d = BackStep(m.Side);
    const Square target = board.At(m.ToFile, m.ToRank);
    if (target.piece == kNoPiece) {
        // Only a passant mark left by the other side makes an empty target capturable.
        if (target.passantMark == 0 || target.colour == m.Side) return SetCode(m, kNothingToCapture);
    } else if (target.colour == m.Side) {
        return SetCode(m, kOwnPieceOnTarget);
    }
    m.FromRank = static_cast<int16_t>(m.ToRank + d);
    if (!HoldsOwn(board, m.FromFile, m.FromRank, kPawn, m.Side)) SetCode(m, kNoPawnOnOrigin);
    if (std::abs(m.FromFile - m.ToFile) != 1) SetCode(m, kNoPieceReaches);
    CheckPromotion(m);
}

// Returns false when a code was set.
bool CheckTarget(Board& board) {
    MoveRecord& m = board.Move;
    const Square target = board.At(m.ToFile, m.ToRank);
    const bool empty = target.piece == kNoPiece;
    const bool own = !empty && target.colour == m.Side;
    if (own) {
        SetCode(m, kOwnPieceOnTarget);
    } else if (m.Capture == 1 && empty) {
        SetCode(m, kNothingToCapture);
    } else if (m.Capture == 0 && !empty) {
        SetCode(m, kCaptureMarkMissing);
    }
    return m.ErrorFlag == 0;
}

struct Candidates {
    std::array<FileRank, kCandidateCapacity> list{};
    int count = 0;
    bool blocked = false;  // a piece of the kind was seen behind another piece

    void Add(int file, int rank) {
        if (count < kCandidateCapacity)
            list[count++] = FileRank{static_cast<int16_t>(file), static_cast<int16_t>(rank)};
    }
};

// The origin among the candidates of a knight or sliding move, as the disambiguation picks it.
inline void SelectCandidate(Board& board, const Candidates& c) {
    MoveRecord& m = board.Move;
    const bool disambiguated = m.FromFile != 0 || m.FromRank != 0;
    if (c.count == 1) {
        const FileRank only = c.list[0];
        m.FromFile = only.file;
        m.FromRank = only.rank;
        if (disambiguated) SetCode(m, kNeedlessDisambiguation);
        return;
    }
    const FileRank written{m.FromFile, m.FromRank};
    m.FromFile = 0;
    m.FromRank = 0;
    if (c.count == 0) return SetCode(m, c.blocked ? kBlocked : kNoPieceReaches);
    if (!disambiguated) {
        board.CandidateCount = static_cast<int16_t>(c.count);
        board.Candidates = c.list;
        return SetCode(m, kAmbiguous);
    }
    // The written file (or rank) must single out one candidate.
    int sharing = 0;
    for (int i = 0; i < c.count; ++i) {
        const FileRank k = c.list[i];
        if ((written.rank == 0 && k.file == written.file) || (written.file == 0 && k.rank == written.rank)) {
            ++sharing;
        }
    }
    if (sharing >= 2) return SetCode(m, kDisambiguationShared);
    for (int i = 0; i < c.count; ++i) {
        const FileRank k = c.list[i];
        if (k.rank == written.rank || k.file == written.file) {
            m.FromFile = k.file;
            m.FromRank = k.rank;
            return;
        }
    }
    SetCode(m, kOffBoard);
}

bool Empty(const Board& board, int file, int rank) {
    return board.PieceAt(file, rank) == kNoPiece;
}

// The finders that walk the board from the target square.
struct WalkFinders {
    static void Knight(Board& board) {
        const MoveRecord& m = board.Move;
        Candidates c;
        for (const Step& s : kKnightSteps) {
            if (HoldsOwn(board, m.ToFile + s.df, m.ToRank + s.dr, kKnight, m.Side))
                c.Add(m.ToFile + s.df, m.ToRank + s.dr);
        }
        SelectCandidate(board, c);
    }

    static void WalkRays(const Board& board, const std::array<Step, 4>& steps, Candidates& c, bool& seen) {
        const MoveRecord& m = board.Move;
        const uint8_t* sq = board.Squares.data();
        const int target = SquareOffset(m.ToFile, m.ToRank);
        for (const Step& s : steps) {
            const int n = StepsToEdge(m.ToFile, m.ToRank, s), delta = StepOffset(s);
            bool met = false;
            for (int k = 1, o = target + delta; k <= n; ++k, o += delta) {
                if (sq[o] == kNoPiece) continue;
                if (sq[o] == m.Piece && sq[o + 1] == m.Side) {
                    seen = true;
                    if (!met) {
                        c.Add(m.ToFile + k * s.df, m.ToRank + k * s.dr);
                        break;
                    }
                } else {
                    met = true;
                }
            }
        }
    }

    static void Slider(Board& board) {
        const PieceCode piece = board.Move.Piece;
        Candidates c;
        bool seen = false;
        if (piece == kBishop || piece == kQueen) WalkRays(board, kDiagonalSteps, c, seen);
        if (piece == kRook || piece == kQueen) WalkRays(board, kStraightSteps, c, seen);
        c.blocked = seen && c.count == 0;
        SelectCandidate(board, c);
    }

    static void King(Board& board) {
        MoveRecord& m = board.Move;
        const bool disambiguated = m.FromFile != 0 || m.FromRank != 0;
        m.FromFile = 0;
        m.FromRank = 0;
        for (const Step& s : kKingSteps) {
            const int f = m.ToFile + s.df, r = m.ToRank + s.dr;
            if (HoldsOwn(board, f, r, kKing, m.Side)) {
                m.FromFile = static_cast<int16_t>(f);
                m.FromRank = static_cast<int16_t>(r);
            }
        }
        if (disambiguated) return SetCode(m, kNeedlessDisambiguation);
        if (m.FromRank == 0) SetCode(m, kNoPieceReaches);
    }

    static void Castling(Board& board) {
        MoveRecord& m = board.Move;
        const CastlingFlags& flags = board.FlagsOf(m.Side);
        if (flags.Castled || flags.KingMoved) return SetCode(m, kCastlingNotAllowed);
        const int rank = m.Side == kWhite ? 1 : 8;
        m.FromRank = m.ToRank = static_cast<int16_t>(rank);
        m.FromFile = 5;
        const bool kingSide = m.CastlingSide == 1;
        if (kingSide) {
            if (flags.KingRookMoved) return SetCode(m, kCastlingNotAllowed);
            m.ToFile = 7;
            if (!Empty(board, 6, rank) || !Empty(board, 7, rank)) return SetCode(m, kCastlingThroughPiece);
        } else {
            if (flags.QueenRookMoved) return SetCode(m, kCastlingNotAllowed);
            m.ToFile = 3;
            if (!Empty(board, 2, rank) || !Empty(board, 3, rank) || !Empty(board, 4, rank)) {
                return SetCode(m, kCastlingThroughPiece);
            }
        }
        if (KingAttacked(board, m.Side)) return SetCode(m, kOwnKingAttacked);

        // The king tried on the square it crosses and on the one it lands on.
        const SquareArray saved = board.Squares;
        const Square king{kKing, m.Side, 0};
        const int crossed = kingSide ? 6 : 4;
        board.Put(5, rank, Square{});
        board.Put(crossed, rank, king);
        bool attacked = KingAttacked(board, m.Side);
        if (!attacked) {
            board.Put(crossed, rank, Square{});
            board.Put(m.ToFile, rank, king);
            attacked = KingAttacked(board, m.Side);
        }
        board.RestoreSquares(saved);
        if (attacked) SetCode(m, kCastlingThroughCheck);
    }
};

// The finders on the position as sets: candidates come from the knight and king tables and from the
// first piece on each ray, in the same orders as the walks above.
struct SetFinders {
    static void Knight(Board& board) {
        const MoveRecord& m = board.Move;
        const int to = SquareIndex(m.ToFile, m.ToRank);
        const SquareSet found = kKnightSets[to] & board.Sets().Of(kKnight, m.Side);
        Candidates c;
        if (SingleSquare(found)) {
            const int s = std::countr_zero(found);
            c.Add(FileOfIndex(s), RankOfIndex(s));
        } else if (found != 0) {
            for (const Step& s : kKnightSteps) {
                const int f = m.ToFile + s.df, r = m.ToRank + s.dr;
                if (OnBoard(f, r) && (found & Bit(SquareIndex(f, r)))) c.Add(f, r);
            }
        }
        SelectCandidate(board, c);
    }

    static void Slider(Board& board) {
        const MoveRecord& m = board.Move;
        const int to = SquareIndex(m.ToFile, m.ToRank);
        const PieceSets& sets = board.Sets();
        const SquareSet own = sets.Of(m.Piece, m.Side);
        const int first = m.Piece == kRook ? 4 : 0, last = m.Piece == kBishop ? 4 : 8;
        Candidates c;
        bool seen = false;
        for (int d = first; d < last; ++d) {
            if ((kRays[to][d] & own) == 0) continue;
            seen = true;
            const int hit = FirstOnRay(to, d, sets.occupied);
            if (own & Bit(hit)) c.Add(FileOfIndex(hit), RankOfIndex(hit));
        }
        c.blocked = seen && c.count == 0;
        SelectCandidate(board, c);
    }

    static void King(Board& board) {
        MoveRecord& m = board.Move;
        const bool disambiguated = m.FromFile != 0 || m.FromRank != 0;
        const SquareSet found = kKingSets[SquareIndex(m.ToFile, m.ToRank)] & board.Sets().Of(kKing, m.Side);
        m.FromFile = found ? static_cast<int16_t>(FileOfIndex(std::countr_zero(found))) : 0;
        m.FromRank = found ? static_cast<int16_t>(RankOfIndex(std::countr_zero(found))) : 0;
        if (disambiguated) return SetCode(m, kNeedlessDisambiguation);
        if (m.FromRank == 0) SetCode(m, kNoPieceReaches);
    }

    static void Castling(Board& board) {
        MoveRecord& m = board.Move;
        const int rank = m.Side == kWhite ? 1 : 8;
        const int home = SquareIndex(5, rank);
        const PieceSets& sets = board.Sets();
        // The trials below move the king from e1 (e8); a king elsewhere is left to the walk.
        if ((sets.Of(kKing, m.Side) & Bit(home)) == 0) return WalkFinders::Castling(board);
        const CastlingFlags& flags = board.FlagsOf(m.Side);
        if (flags.Castled || flags.KingMoved) return SetCode(m, kCastlingNotAllowed);
        m.FromRank = m.ToRank = static_cast<int16_t>(rank);
        m.FromFile = 5;
        const bool kingSide = m.CastlingSide == 1;
        if (kingSide) {
            if (flags.KingRookMoved) return SetCode(m, kCastlingNotAllowed);
            m.ToFile = 7;
            if (!Empty(board, 6, rank) || !Empty(board, 7, rank)) return SetCode(m, kCastlingThroughPiece);
        } else {
            if (flags.QueenRookMoved) return SetCode(m, kCastlingNotAllowed);
            m.ToFile = 3;
            if (!Empty(board, 2, rank) || !Empty(board, 3, rank) || !Empty(board, 4, rank)) {
                return SetCode(m, kCastlingThroughPiece);
            }
        }
        const Colour enemy = Opponent(m.Side);
        const bool inCheck = board.CheckKnown() ? board.SideToMoveInCheck() : AttackedBy(sets, home, enemy);
        if (inCheck) return SetCode(m, kOwnKingAttacked);
        // The king tried on the square it crosses and on the one it lands on.
        const auto attackedOn = [&](int s) {
            PieceSets trial = sets;
            const SquareSet moved = Bit(home) | Bit(s);
            trial.occupied ^= moved;
            trial.byPiece[kKing] ^= moved;
            trial.byColour[m.Side] ^= moved;
            return AttackedBy(trial, s, enemy);
        };
        if (attackedOn(SquareIndex(kingSide ? 6 : 4, rank)) || attackedOn(SquareIndex(m.ToFile, rank))) {
            SetCode(m, kCastlingThroughCheck);
        }
    }
};

// The steps of ResolveOrigin that come before the finder, and the finder by the piece.
template <class Finders>
inline bool Resolve(Board& board) {
    MoveRecord& m = board.Move;
    if (m.Piece != kCastlingMove && !OnBoard(m.ToFile, m.ToRank)) {
        SetCode(m, kOffBoard);
        return false;
    }
    if (m.Piece != kPawn && m.Promotion != kNoPiece) {
        SetCode(m, kPromotionNotPawn);
        return false;
    }
    switch (m.Piece) {
        case kPawn:
            if (m.FromFile < 1 || m.FromFile > 8) {
                SetCode(m, kOffBoard);
            } else if (m.Capture == 1) {
                FindPawnCapture(board);
            } else {
                FindPawnPush(board);
            }
            break;
        case kKnight:
            if (CheckTarget(board)) Finders::Knight(board);
            break;
        case kBishop:
        case kRook:
        case kQueen:
            if (CheckTarget(board)) Finders::Slider(board);
            break;
        case kKing:
            if (CheckTarget(board)) Finders::King(board);
            break;
        case kCastlingMove:
            Finders::Castling(board);
            break;
        default:
            board.ReportFault("9---Logic Error", 999, 5060);
    }
    return m.ErrorFlag == 0;
}

inline void RecordMove(Board& board) {
    MoveRecord& m = board.Move;
    ++board.PlyCount;
    CastlingFlags& flags = board.FlagsOf(m.Side);
    const int firstRank = m.Side == kWhite ? 1 : 8;
    if (m.Piece == kCastlingMove) flags.Castled = 1;
    if (m.Piece == kRook && !flags.Castled && m.FromRank == firstRank) {
        if (m.FromFile == 1) flags.QueenRookMoved = 1;
        if (m.FromFile == 8) flags.KingRookMoved = 1;
    }
    if (m.Piece == kKing) flags.KingMoved = 1;
    // The history holds 400 plies; a caller resets the board before more are made.
    if (board.PlyCount >= 1 && board.PlyCount <= kMoveHistoryPlies) board.History[board.PlyCount - 1] = m;
}

// The move is made on a copy of the sets first; the squares are written only when it stands. The
// mover's king can only have come under attack along the line through the square the piece left,
// and the other king only from the piece on its new square or along the line through the square it
// left, when the position before was one that a standing move made (Board::CheckKnown): the other
// cases (castling, king moves, en passant, a position set up square by square, the mover in check)
// test the kings in full.
inline void ExecuteOnSets(Board& board) {
    MoveRecord& m = board.Move;
    const Colour side = m.Side, opponent = Opponent(side);
    const int d = BackStep(side);
    const uint8_t* sq = board.Squares.data();
    const int from = SquareIndex(m.FromFile, m.FromRank), to = SquareIndex(m.ToFile, m.ToRank);
    const bool castling = m.Piece == kCastlingMove;

    int taken = -1;  // the square of a pawn taken en passant
    if (m.Piece == kPawn && m.Capture == 1 && sq[3 * to + 2] != 0) {
        taken = SquareIndex(m.ToFile, m.ToRank + d);
        m.PassantCapture = static_cast<uint8_t>(10 * (m.ToRank + d) + m.ToFile);
    }
    const uint8_t moving = sq[3 * from], movingColour = sq[3 * from + 1];
    const PieceCode landing = m.Piece == kPawn && m.Promotion != kNoPiece ? m.Promotion : moving;
    int rookFrom = -1, rookTo = -1;
    SquareSet emptied = Bit(from) | Bit(to);  // squares whose piece leaves, or is taken
    if (taken >= 0) emptied |= Bit(taken);
    if (castling) {
        rookFrom = SquareIndex(m.CastlingSide == 1 ? 8 : 1, m.FromRank);
        rookTo = SquareIndex(m.CastlingSide == 1 ? 6 : 4, m.FromRank);
        emptied |= Bit(rookFrom);
    }
    // On a Regular board a square with a piece is in the sets of its piece and colour and in no
    // other, so these squares are taken out of every set at once, and then the pieces put in.
    const PieceSets& before = board.Sets();
    PieceSets after;
    after.occupied = before.occupied & ~emptied;
    for (std::size_t i = 0; i < after.byColour.size(); ++i) after.byColour[i] = before.byColour[i] & ~emptied;
    for (std::size_t i = 0; i < after.byPiece.size(); ++i) after.byPiece[i] = before.byPiece[i] & ~emptied;
    const auto drop = [&](int s, uint8_t piece, uint8_t colour) {
        if (piece == kNoPiece) return;
        after.occupied |= Bit(s);
        after.byPiece[piece] |= Bit(s);
        after.byColour[colour] |= Bit(s);
    };
    drop(to, landing, movingColour);
    if (castling) drop(rookTo, sq[3 * rookFrom], sq[3 * rookFrom + 1]);

    const bool full = castling || m.Piece == kKing || taken >= 0 || !board.CheckKnown();
    const int ownKing = std::countr_zero(after.Of(kKing, side));
    const bool ownAttacked = full || board.SideToMoveInCheck()
                                 ? AttackedBy(after, ownKing, opponent)
                                 : AttackedAlong(after, ownKing, from, opponent);
    bool checks = false;
    if (ownAttacked) {
        SetCode(m, kOwnKingAttacked);
    } else {
        const SquareSet theirKing = after.Of(kKing, opponent);
        if (theirKing == 0) board.ReportFault("9---Logic Error", 999, 5019);
        const int king = std::countr_zero(theirKing);
        checks = full
                     ? AttackedBy(after, king, side)
                     : PieceAttacks(after, to, landing, side, king) || AttackedAlong(after, king, from, side);
        if (checks) {
            if (m.Check == 0) SetCode(m, kCheckNotMarked);
        } else if (m.Check == 1) {
            SetCode(m, kCheckMarkWithoutCheck);
        }
    }
    if (m.ErrorFlag == 0 && m.Check == 1) {
        const bool mated = IsMated(board, after, opponent);
        if (mated && m.Mate == 0) SetCode(m, kMateNotMarked);
        if (!mated && m.Mate == 1) SetCode(m, kMateMarkWithoutMate);
    }
    if (m.ErrorFlag != 0) return;

    // The writes of the move, in the order in which they are defined; the sets are those worked out.
    if (taken >= 0) board.PutOfMove(taken, Square{});
    for (SquareSet marks = board.MarkedSquares(); marks != 0; marks &= marks - 1) {
        board.ClearMarkOfMove(std::countr_zero(marks));
    }
    board.PutOfMove(to, Square{landing, movingColour, sq[3 * from + 2]});
    board.PutOfMove(from, Square{});
    if (castling) {
        board.PutOfMove(rookTo, Square{sq[3 * rookFrom], sq[3 * rookFrom + 1], sq[3 * rookFrom + 2]});
        board.PutOfMove(rookFrom, Square{});
    }
    SquareSet marks = 0;
    if (m.Piece == kPawn && std::abs(m.ToRank - m.FromRank) == 2) {
        const int passed = SquareIndex(m.FromFile, m.FromRank - d);
        board.SetMarkOfMove(passed, side);
        marks = Bit(passed);
    }
    board.FinishMoveWrites(after, marks);
    RecordMove(board);
    board.SetCheckKnown(checks);
}

}  // namespace

bool ResolveOrigin(Board& board) {
    if (!board.Regular()) return reference::ResolveOrigin(board);
    return Resolve<SetFinders>(board);
}

void ExecuteMove(Board& board) {
    if (!board.Regular()) return reference::ExecuteMove(board);
    ExecuteOnSets(board);
}

bool MakeMove(Board& board) {
    if (!board.Regular()) {
        if (reference::ResolveOrigin(board)) reference::ExecuteMove(board);
    } else if (Resolve<SetFinders>(board)) {
        ExecuteOnSets(board);
    }
    return board.Move.ErrorFlag == 0;
}

namespace reference {

bool ResolveOrigin(Board& board) {
    return Resolve<WalkFinders>(board);
}

void ExecuteMove(Board& board) {
    MoveRecord& m = board.Move;
    const SquareArray saved = board.Squares;
    const int d = BackStep(m.Side);

    if (m.Piece == kPawn && m.Capture == 1 && board.MarkAt(m.ToFile, m.ToRank) != 0) {
        board.Put(m.ToFile, m.ToRank + d, Square{});
        m.PassantCapture = static_cast<uint8_t>(10 * (m.ToRank + d) + m.ToFile);
    }
    // A mark lives for one ply: every move clears all marks before it may set a new one.
    Board::ForEachMarkedSquare(board.Squares, [&](int s) {
        board.PutAt(s, Square{board.Squares[3 * s], 0, 0});
    });
    const Square moving = board.At(m.FromFile, m.FromRank);
    board.Put(m.ToFile, m.ToRank, moving);
    board.Put(m.FromFile, m.FromRank, Square{});
    if (m.Piece == kCastlingMove) {
        const int rookFrom = m.CastlingSide == 1 ? 8 : 1;
        const int rookTo = m.CastlingSide == 1 ? 6 : 4;
        board.Put(rookTo, m.FromRank, board.At(rookFrom, m.FromRank));
        board.Put(rookFrom, m.FromRank, Square{});
    }
    if (m.Piece == kPawn) {
        if (std::abs(m.ToRank - m.FromRank) == 2)
            board.Put(m.FromFile, m.FromRank - d, Square{kNoPiece, m.Side, 1});
        if (m.Promotion != kNoPiece) {
            const Square promoted = board.At(m.ToFile, m.ToRank);
            board.Put(m.ToFile, m.ToRank, Square{m.Promotion, promoted.colour, promoted.passantMark});
        }
    }

    const Colour opponent = Opponent(m.Side);
    if (KingAttacked(board, m.Side)) {
        SetCode(m, kOwnKingAttacked);
    } else if (KingAttacked(board, opponent)) {
        if (m.Check == 0) SetCode(m, kCheckNotMarked);
    } else if (m.Check == 1) {
        SetCode(m, kCheckMarkWithoutCheck);
    }
    if (m.ErrorFlag == 0 && m.Check == 1) {
        const bool mated = IsCheckmated(board, opponent);
        if (mated && m.Mate == 0) SetCode(m, kMateNotMarked);
        if (!mated && m.Mate == 1) SetCode(m, kMateMarkWithoutMate);
    }
    if (m.ErrorFlag != 0) {
        board.RestoreSquares(saved);
        return;
    }
    RecordMove(board);
}

}  // namespace reference

}  // namespace kelmarix
