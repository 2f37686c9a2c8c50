// Attacks.h
// The attack test and the mate test as they walk the square array. Neither builds a move list: the
// attack test walks rays and single squares out from the king; the mate test looks for king escapes
// and for pieces that could take the single checker or step between it and the king. The move finder
// applies the same rules to the position as sets (SetAttacks.h); reference::ExecuteMove uses these.
#pragma once

#include "chess/Board.h"

namespace kelmarix {

// True when a piece of the other colour attacks the king of colour c. Collecting fills the board's
// AttackerList with every attacker; otherwise the test stops after the first group that finds one.
// Updates the KingSquareCache. No king of c is an internal fault (5019).
bool KingAttacked(Board& board, Colour c, bool collecting = false);

// True when the king of colour c, which is in check, has no escape and no defence. Defences ignore
// pins and en passant. Internal faults: 5040 (no king), 5050 (attacker count), 5030 (bad line).
bool IsCheckmated(Board& board, Colour c);

}  // namespace kelmarix
