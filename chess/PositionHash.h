// PositionHash.h
// Two read-outs of the position taken after every ply: the 16-bit PositionHash that the index files
// store, and the 192-byte BoardSnapshot used to confirm a hash hit and to look pieces up.
#pragma once

#include <array>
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
PositionHash HashPosition(const Board& board);

// A copy of the square array; with blankMarks every passant-marked square is all zeros.
BoardSnapshot TakeSnapshot(const Board& board, bool blankMarks);
void TakeSnapshot(const Board& board, bool blankMarks, BoardSnapshot& destination);

namespace reference {

// The read-outs computed from the square array alone, in one pass each.
PositionHash HashPosition(const Board& board);
void TakeSnapshot(const Board& board, bool blankMarks, BoardSnapshot& destination);

}  // namespace reference

}  // namespace kelmarix
