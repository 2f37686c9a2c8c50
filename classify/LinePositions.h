// LinePositions.h
// The positions of every index line, replayed once when the index is built, so that a candidate line
// is confirmed by comparing its stored position at the ply with the game's instead of replaying the
// line text for every candidate. A line's replay is the one a confirmation would make: its text as
// the index holds it, played token by token from the initial position (no filter), up to 60 plies.
//
// A line's positions are kept as the piece and colour bytes (those that confirmation compares) of
// the squares that each ply changed, from the initial position on: a few bytes a ply, where the
// whole boards of 10,000 lines would take many megabytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/Fault.h"
#include "chess/PositionHash.h"

namespace kelmarix {

inline constexpr int kBoardSquares = 64;

class Board;

// Where a line's positions are and how far its replay went.
struct StoredLine {
    std::uint32_t offset = 0;  // of its first ply's changes in LinePositionStore::changes
    std::uint8_t plies = 0;    // plies played before the replay ended or failed
    bool failed = false;       // the token after those plies could not be played
};

// Per ply of a line: the number of squares changed, then per square its number (0..63), piece and
// colour byte.
struct LinePositionStore {
    std::vector<StoredLine> lines;  // element k - 1: Kelmarix.NX1 line k
    std::vector<std::uint8_t> changes;
    // Piece and colour of each square before the first ply.
    std::array<std::uint8_t, 2 * kBoardSquares> initial{};
    // An internal fault met while the lines were replayed; the lines from its line on are not stored.
    Fault fault;
    bool empty() const { return lines.empty(); }
};

// Replays every line text and stores its positions (element k - 1 of the store for texts[k - 1]).
// An internal fault stops the storing and is kept in the store's fault.
LinePositionStore StoreLinePositions(const std::vector<std::string>& texts);
// The initial position, against which the changes of a line's first ply are taken.
BoardSnapshot LineStartSnapshot();
// Replays one line text on the board as StoreLinePositions replays each, and appends the changes of
// its positions to changes: line (as it is made) gets their offset there, its plies and whether it
// failed. snapshots has room for the boards of 60 plies. False, with the fault, when an internal
// fault stops it.
bool StoreLinePosition(Board& board, std::string_view text, const BoardSnapshot& initial,
                       BoardSnapshot* snapshots, StoredLine& line, std::vector<std::uint8_t>& changes,
                       Fault& fault);
// The positions of the lines chosen (indices from 0 into the store), in the order given.
LinePositionStore SelectLinePositions(const LinePositionStore& store, const std::vector<int>& chosen);
// The same into selected, whose room is reused.
void SelectLinePositions(const LinePositionStore& store, const std::vector<int>& chosen,
                         LinePositionStore& selected);

// What confirming line k at ply n against a game's snapshot finds.
enum class LineCheck {
    Equal,      // the line's position after ply n is the game's
    Differs,    // it is not
    Short,      // the line ends before ply n
    LineError,  // the line fails to replay within n plies
};
LineCheck CheckLinePosition(const LinePositionStore& store, int line, int ply, const BoardSnapshot& game);

}  // namespace kelmarix
