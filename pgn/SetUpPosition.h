// SetUpPosition.h
// Games that begin from a set-up position carry it in a FEN tag. Such a game cannot be replayed from
// the initial position: its moves would be played on the wrong board.
#pragma once

#include <string_view>

namespace kelmarix {

// The reason given for such a game instead of a replay error.
inline constexpr std::string_view kSetUpPositionText = "Game does not start from the initial position";
inline constexpr std::string_view kInitialPlacement = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";

// True when the tag section holds a FEN tag whose position is not the initial one (another
// placement, Black to move, or castling rights other than all four). A FEN tag of the initial
// position, or none, gives false.
bool StartsFromSetUpPosition(std::string_view tagSection);

}  // namespace kelmarix
