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

}  // namespace

const PrimeTableArray& PrimeTable() {
    return kPrimeTable;
}

// Each piece and colour byte of an unmarked square adds its value times its prime; the terms alternate
// between the low and the high byte by the parity of the byte's number (b[1] is odd, unshifted).
// Marked squares add nothing, so a position hashes the same with or without its en passant mark.
PositionHash HashSquares(const SquareArray& squares) {
    uint16_t h = 0;
    for (int s = 0; s < 64; ++s) {
        const int i = 3 * s;  // 0-based index of b[3s + 1]
        if (squares[i + 2] == 1) continue;
        for (int k = 0; k < 2; ++k) {
            const int byteNumber = i + k + 1;
            uint16_t v = static_cast<uint16_t>(squares[i + k] * kPrimeTable[i + k]);
            if (byteNumber % 2 == 0) v = static_cast<uint16_t>(v << 8);
            h = static_cast<uint16_t>(h + v);
        }
    }
    return h;
}

PositionHash HashPosition(const Board& board) {
    return HashSquares(board.Squares);
}

void TakeSnapshot(const Board& board, bool blankMarks, BoardSnapshot& destination) {
    destination = board.Squares;
    if (!blankMarks) return;
    for (int i = 0; i < kSquareArraySize; i += kBytesPerSquare) {
        if (destination[i + 2] != 0) {
            destination[i] = 0;
            destination[i + 1] = 0;
            destination[i + 2] = 0;
        }
    }
}

BoardSnapshot TakeSnapshot(const Board& board, bool blankMarks) {
    BoardSnapshot snapshot;
    TakeSnapshot(board, blankMarks, snapshot);
    return snapshot;
}

}  // namespace kelmarix
