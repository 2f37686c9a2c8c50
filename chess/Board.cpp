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

// Reads the square array 8 bytes at a time; the pattern of mark bytes repeats every three words.
bool Board::AnyMarkByte(const SquareArray& squares) {
    uint64_t any = 0;
    for (int w = 0; w < kSquareArraySize / 8; ++w) {
        uint64_t word;
        std::memcpy(&word, squares.data() + 8 * w, sizeof word);
        any |= word & detail::kMarkMask[w % 3];
    }
    return any != 0;
}

CandidateCopy Board::CopyCandidates() const {
    CandidateCopy copy;
    copy.count = CandidateCount;
    copy.entries = Candidates;
    return copy;
}

}  // namespace kelmarix
