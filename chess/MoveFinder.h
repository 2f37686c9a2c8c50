// MoveFinder.h
// Turns a parsed MoveRecord into a made move, or into the MoveError that says why it cannot be made.
// Moves are found backwards from the target square; legality is decided on the position after the
// move, which is written to the squares only when the move stands.
#pragma once

#include "chess/Board.h"

namespace kelmarix {

// Finds and checks the origin of board.Move (for castling also the target). Sets ErrorFlag and
// ErrorCode on failure; returns true when ErrorFlag is 0. Does not change the position.
bool ResolveOrigin(Board& board);

// Makes the resolved move completely, or sets ErrorFlag and ErrorCode and leaves the squares as they
// were. Callers read board.Move.ErrorFlag afterwards.
void ExecuteMove(Board& board);

// ResolveOrigin and, when it succeeds, ExecuteMove: true when the move was made.
bool MakeMove(Board& board);

// The same two steps done the straightforward way: pieces are found by walking from the target
// square, and the move is made on the squares and undone when it fails, with the attack and mate
// tests of Attacks.h. They give the same moves, errors and positions; the two above use these for a
// board that is not Regular.
namespace reference {

bool ResolveOrigin(Board& board);
void ExecuteMove(Board& board);

}  // namespace reference

}  // namespace kelmarix
