// MoveFinder.cpp
#include "chess/MoveFinder.h"

#include <cstdlib>

#include "chess/Attacks.h"
#include "chess/BoardGeometry.h"
#include "chess/MoveError.h"

namespace kelmarix {
namespace {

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
void FindPawnPush(Board& board) {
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
void FindPawnCapture(Board& board) {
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
void SelectCandidate(Board& board, const Candidates& c) {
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

void FindKnight(Board& board) {
    const MoveRecord& m = board.Move;
    Candidates c;
    for (const Step& s : kKnightSteps) {
        if (HoldsOwn(board, m.ToFile + s.df, m.ToRank + s.dr, kKnight, m.Side))
            c.Add(m.ToFile + s.df, m.ToRank + s.dr);
    }
    SelectCandidate(board, c);
}

void WalkRays(const Board& board, const std::array<Step, 4>& steps, Candidates& c, bool& seen) {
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

void FindSlider(Board& board) {
    const PieceCode piece = board.Move.Piece;
    Candidates c;
    bool seen = false;
    if (piece == kBishop || piece == kQueen) WalkRays(board, kDiagonalSteps, c, seen);
    if (piece == kRook || piece == kQueen) WalkRays(board, kStraightSteps, c, seen);
    c.blocked = seen && c.count == 0;
    SelectCandidate(board, c);
}

void FindKing(Board& board) {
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

bool Empty(const Board& board, int file, int rank) {
    return board.PieceAt(file, rank) == kNoPiece;
}

void ResolveCastling(Board& board) {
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
    board.Squares = saved;
    if (attacked) SetCode(m, kCastlingThroughCheck);
}

void RecordMove(Board& board) {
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

}  // namespace

bool ResolveOrigin(Board& board) {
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
            if (CheckTarget(board)) FindKnight(board);
            break;
        case kBishop:
        case kRook:
        case kQueen:
            if (CheckTarget(board)) FindSlider(board);
            break;
        case kKing:
            if (CheckTarget(board)) FindKing(board);
            break;
        case kCastlingMove:
            ResolveCastling(board);
            break;
        default:
            board.ReportFault("9---Logic Error", 999, 5060);
    }
    return m.ErrorFlag == 0;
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
        board.Squares[3 * s + 1] = 0;
        board.Squares[3 * s + 2] = 0;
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
        if (m.Promotion != kNoPiece) board.Squares[SquareOffset(m.ToFile, m.ToRank)] = m.Promotion;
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
        board.Squares = saved;
        return;
    }
    RecordMove(board);
}

}  // namespace kelmarix
