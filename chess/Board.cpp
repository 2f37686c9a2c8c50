// Board.cpp
#include "chess/Board.h"

#include <new>

namespace kelmarix {

Board::Board(ErrorReporter& reporter) : reporter_(reporter) {
    // The nothrow form yields null on failure instead of throwing, so the shortage reaches the
    // reporter.
    History.reset(new (std::nothrow) MoveRecord[kMoveHistoryPlies]);
    if (!History) reporter_.Report("9---Not enough memory", 999, 5010);
    ResetToStart();
}

Board::~Board() = default;

// Clears only the error fields of Move. Attackers, candidates and History entries keep their old
// contents, and PlyCount 0 is what marks the history as empty.
void Board::ResetToStart() {
    Move.ErrorFlag = 0;
    Move.ErrorCode = 0;
    PlyCount = 0;
    KingCache = {};
    Castling = {};
    static constexpr SquareArray kInitial = [] {
        SquareArray squares{};
        constexpr PieceCode kBackRank[8] = {kRook, kKnight, kBishop, kQueen, kKing, kBishop, kKnight, kRook};
        for (int file = 1; file <= 8; ++file) {
            const auto put = [&](int rank, PieceCode piece, Colour colour) {
                squares[SquareOffset(file, rank)] = piece;
                squares[SquareOffset(file, rank) + 1] = colour;
            };
            put(1, kBackRank[file - 1], kWhite);
            put(2, kPawn, kWhite);
            put(7, kPawn, kBlack);
            put(8, kBackRank[file - 1], kBlack);
        }
        return squares;
    }();
    // Worked out at compile time along with the squares, so a reset only copies both and they
    // agree without a Rebuild.
    static constexpr SquareSummary kInitialSummary = SummaryOf(kInitial);
    static_assert(kInitialSummary.Regular());
    Squares = kInitial;
    kept_ = kInitialSummary;
    regular_ = true;
    // Must come after PlyCount is set to 0, because it stores the current PlyCount as the ply its
    // answer holds for.
    SetCheckKnown(false);
}

void Board::ClearSquares() {
    Squares.fill(0);
    Rebuild();
}

// Leaves PlyCount, the castling flags and KingCache as they are.
void Board::RestoreSquares(const SquareArray& squares) {
    Squares = squares;
    Rebuild();
}

void Board::Rebuild() {
    kept_ = SummaryOf(Squares);
    regular_ = kept_.Regular();
    // PlyCount counts up from 0, so -1 matches no ply and CheckKnown turns false.
    checkPly_ = -1;
}

bool Board::KeptInStep() const {
    const SquareSummary summary = SummaryOf(Squares);
    return summary == kept_ && summary.Regular() == regular_;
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
