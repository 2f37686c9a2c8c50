// MoveFinder.h
// Turns a parsed MoveRecord into a made move, or into the MoveError that says why it cannot be made.
// Moves are found backwards from the target square; legality is decided by making the move and
// undoing it when the mover's king is then attacked.
#pragma once

#include "chess/Board.h"

namespace kelmarix {

// Finds and checks the origin of board.Move (for castling also the target). Sets ErrorFlag and
// ErrorCode on failure; returns true when ErrorFlag is 0. Does not change the position.
bool ResolveOrigin(Board& board);

// Makes the resolved move completely, or sets ErrorFlag and ErrorCode and leaves the squares as they
// were. Callers read board.Move.ErrorFlag afterwards.
void ExecuteMove(Board& board);

}  // namespace kelmarix
