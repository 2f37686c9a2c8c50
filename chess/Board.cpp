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
    RestoreSquares(kInitial);
    SetCheckKnown(false);
}

void Board::ClearSquares() {
    Squares.fill(0);
    Rebuild();
}

void Board::RestoreSquares(const SquareArray& squares) {
    Squares = squares;
    Rebuild();
}

void Board::Rebuild() {
    sets_ = PieceSets{};
    marks_ = 0;
    hash_ = 0;
    irregular_ = 0;
    for (int s = 0; s < 64; ++s) Note(s, Squares[3 * s], Squares[3 * s + 1], Squares[3 * s + 2]);
    checkPly_ = -1;
}

bool Board::KeptInStep() const {
    PieceSets sets;
    SquareSet marks = 0;
    uint16_t hash = 0;
    int irregular = 0;
    for (int s = 0; s < 64; ++s) {
        const uint8_t piece = Squares[3 * s], colour = Squares[3 * s + 1], mark = Squares[3 * s + 2];
        hash = static_cast<uint16_t>(hash + SquareHashTerm(s, piece, colour, mark));
        if (piece != kNoPiece) sets.occupied |= Bit(s);
        if (piece != kNoPiece && piece <= kKing && (colour == kWhite || colour == kBlack)) {
            sets.byPiece[piece] |= Bit(s);
            sets.byColour[colour] |= Bit(s);
        }
        if (mark != 0) marks |= Bit(s);
        irregular += !RegularSquare(s, piece, colour, mark);
    }
    return sets == sets_ && marks == marks_ && hash == hash_ && irregular == irregular_;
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
