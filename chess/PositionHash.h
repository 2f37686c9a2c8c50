// PositionHash.h
// Two read-outs of the position taken after every ply: the 16-bit PositionHash that the index files
// store, and the 192-byte BoardSnapshot used to confirm a hash hit and to look pieces up.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "chess/Board.h"
#include "chess/HashWeights.h"

namespace kelmarix {

using PositionHash = uint16_t;
using BoardSnapshot = std::array<uint8_t, kSquareArraySize>;

// Weights of the hash: 1, then the odd primes 3, 5, 7, ... up to 1163 (entry i weights byte i).
const PrimeTableArray& PrimeTable();

// The hash of a square array: each piece and colour byte of an unmarked square times its prime,
// shifted into the high byte on even byte numbers, summed modulo 65536.
PositionHash HashSquares(const SquareArray& squares);
// The board's hash, which it keeps up to date square by square: the same value as HashSquares.
inline PositionHash HashPosition(const Board& board) {
    return board.Hash();
}

// A copy of the square array; with blankMarks every passant-marked square is all zeros. Inline, as
// the replay takes one after every ply.
inline void TakeSnapshot(const Board& board, bool blankMarks, BoardSnapshot& destination) {
    destination = board.Squares;
    if (!blankMarks) return;
    for (SquareSet marks = board.MarkedSquares(); marks != 0; marks &= marks - 1) {
        uint8_t* sq = destination.data() + 3 * std::countr_zero(marks);
        sq[0] = sq[1] = sq[2] = 0;
    }
}
BoardSnapshot TakeSnapshot(const Board& board, bool blankMarks);

namespace reference {

// The read-outs computed from the square array alone, in one pass each.
PositionHash HashPosition(const Board& board);
void TakeSnapshot(const Board& board, bool blankMarks, BoardSnapshot& destination);

}  // namespace reference

}  // namespace kelmarix
