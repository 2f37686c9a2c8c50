// Board.cpp
#include "chess/Board.h"

#include <new>

namespace kelmarix {

Board::Board(ErrorReporter& reporter) : reporter_(reporter) {
    History.reset(new (std::nothrow) MoveRecord[kMoveHistoryPlies]);
    if (!History) reporter_.Report("9---Not enough memory", 999, 5010);
    ResetToStart();
}

Board::~Board() = default;

void Board::ResetToStart() {
    Move.ErrorFlag = 0;
    Move.ErrorCode = 0;
    PlyCount = 0;
    KingCache = {};
    Castling = {};
    Squares.fill(0);
    static constexpr PieceCode kBackRank[8] = {kRook, kKnight, kBishop, kQueen,
                                               kKing, kBishop, kKnight, kRook};
    for (int file = 1; file <= 8; ++file) {
        Put(file, 1, Square{kBackRank[file - 1], kWhite, 0});
        Put(file, 2, Square{kPawn, kWhite, 0});
        Put(file, 7, Square{kPawn, kBlack, 0});
        Put(file, 8, Square{kBackRank[file - 1], kBlack, 0});
    }
}

bool Board::AnyMarkByte(const SquareArray& squares) {
    bool any = false;
    ForEachMarkedSquare(squares, [&](int) { any = true; });
    return any;
}

CandidateCopy Board::CopyCandidates() const {
    CandidateCopy copy;
    copy.count = CandidateCount;
    copy.entries = Candidates;
    return copy;
}

}  // namespace kelmarix
