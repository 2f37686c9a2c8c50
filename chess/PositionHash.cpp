// PositionHash.cpp
#include "chess/PositionHash.h"

#include <bit>

namespace kelmarix {
namespace {

// The per-square weights byte by byte, mark bytes weighing 0, for one straight pass over the array.
constexpr std::array<uint16_t, kSquareArraySize> BuildByteWeights() {
    std::array<uint16_t, kSquareArraySize> w{};
    for (int s = 0; s < 64; ++s) {
        w[3 * s] = kSquareWeights.piece[s];
        w[3 * s + 1] = kSquareWeights.colour[s];
    }
    return w;
}

constexpr std::array<uint16_t, kSquareArraySize> kByteWeights = BuildByteWeights();

}  // namespace

const PrimeTableArray& PrimeTable() {
    return kPrimeTable;
}

// Each piece and colour byte of an unmarked square adds its value times its prime; the terms alternate
// between the low and the high byte by the parity of the byte's number (b[1] is odd, unshifted).
// Marked squares add nothing, so a position hashes the same with or without its en passant mark.
PositionHash HashSquares(const SquareArray& squares) {
    uint16_t h = 0;
    for (int i = 0; i < kSquareArraySize; ++i) h = static_cast<uint16_t>(h + squares[i] * kByteWeights[i]);
    // Marked squares were counted above and are taken out again (rare: at most one per ply).
    Board::ForEachMarkedSquare(squares, [&](int s) {
        const uint8_t* sq = &squares[3 * s];
        if (sq[2] == 1) {
            h = static_cast<uint16_t>(h - sq[0] * kSquareWeights.piece[s] - sq[1] * kSquareWeights.colour[s]);
        }
    });
    return static_cast<PositionHash>(h);
}

BoardSnapshot TakeSnapshot(const Board& board, bool blankMarks) {
    BoardSnapshot snapshot;
    TakeSnapshot(board, blankMarks, snapshot);
    return snapshot;
}

namespace reference {

PositionHash HashPosition(const Board& board) {
    return HashSquares(board.Squares);
}

void TakeSnapshot(const Board& board, bool blankMarks, BoardSnapshot& destination) {
    destination = board.Squares;
    if (!blankMarks) return;
    Board::ForEachMarkedSquare(destination, [&](int s) {
        destination[3 * s] = 0;
        destination[3 * s + 1] = 0;
        destination[3 * s + 2] = 0;
    });
}

}  // namespace reference

}  // namespace kelmarix
