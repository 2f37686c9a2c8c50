// PositionHash.cpp
#include "chess/PositionHash.h"

namespace kelmarix {
namespace {

// Entry 1 is 1; then every j = 3, 4, 5, ... that no k in 2..j-1 divides, until 192 entries exist.
constexpr PrimeTableArray BuildPrimeTable() {
    PrimeTableArray table{};
    table[0] = 1;
    int count = 1;
    for (int j = 3; count < kSquareArraySize; ++j) {
        bool prime = true;
        for (int k = 2; k < j && prime; ++k) prime = j % k != 0;
        if (prime) table[count++] = static_cast<uint16_t>(j);
    }
    return table;
}

constexpr PrimeTableArray kPrimeTable = BuildPrimeTable();
static_assert(kPrimeTable[1] == 3 && kPrimeTable[kSquareArraySize - 1] == 1163);

// Per-square weights of the piece and the colour byte: the byte's prime, times 256 when the byte's
// number (counted from 1) is even. Multiplying by the folded weight gives the same value modulo 65536
// as multiplying by the prime and shifting afterwards.
struct SquareWeights {
    std::array<uint16_t, 64> piece{};
    std::array<uint16_t, 64> colour{};
};

constexpr SquareWeights BuildWeights() {
    SquareWeights w;
    for (int s = 0; s < 64; ++s) {
        const int pieceByte = 3 * s + 1, colourByte = 3 * s + 2;
        w.piece[s] = static_cast<uint16_t>(kPrimeTable[pieceByte - 1] * (pieceByte % 2 == 0 ? 256 : 1));
        w.colour[s] = static_cast<uint16_t>(kPrimeTable[colourByte - 1] * (colourByte % 2 == 0 ? 256 : 1));
    }
    return w;
}

constexpr SquareWeights kWeights = BuildWeights();

// The same weights byte by byte, mark bytes weighing 0, for one straight pass over the array.
constexpr std::array<uint16_t, kSquareArraySize> BuildByteWeights() {
    std::array<uint16_t, kSquareArraySize> w{};
    for (int s = 0; s < 64; ++s) {
        w[3 * s] = kWeights.piece[s];
        w[3 * s + 1] = kWeights.colour[s];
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
        if (sq[2] == 1) h = static_cast<uint16_t>(h - sq[0] * kWeights.piece[s] - sq[1] * kWeights.colour[s]);
    });
    return static_cast<PositionHash>(h);
}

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

BoardSnapshot TakeSnapshot(const Board& board, bool blankMarks) {
    BoardSnapshot snapshot;
    TakeSnapshot(board, blankMarks, snapshot);
    return snapshot;
}

}  // namespace kelmarix
