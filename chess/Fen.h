// Fen.h
// Setting the board up from the position part of a FEN record: placement, side to move, castling
// rights and en passant square (the move counters, when present, are read for the ply number only).
// Used for games that start from a set-up position and for looking a position up.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "chess/Board.h"

namespace kelmarix {

// Sets the board to the FEN position. The side to move is carried by the parity of PlyCount (0 for
// white, 1 for black); a missing castling right is recorded as a moved rook, an en passant square as
// the passant mark the double step leaves. On failure the reason is returned and the board is left in
// the initial position. Accepted: 8 ranks of 8 squares, one king of each colour, no pawn on the first
// or last rank, "w" or "b", "-" or letters of KQkq, "-" or a square on the third or sixth rank.
std::optional<std::string> SetUpFromFen(Board& board, std::string_view fen);

}  // namespace kelmarix
