// PositionIndex.h
// Matching by position: every position along every line of an opening list, keyed exactly
// (PositionKey), with the line that reaches it in the fewest plies (ties to the earlier line). A game
// gets the line of the deepest listed position it reaches within its first plies, whatever the order
// of its moves; games that start from a set-up position are matched from their own start. Every line
// of the list counts: there is no limit on their number.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "chess/Board.h"
#include "classify/PositionKey.h"
#include "console/Fault.h"

namespace kelmarix {

inline constexpr int kDefaultPositionPlies = 40;  // plies of a game looked up by default

// One line of an opening list: its code, its name and its moves in SAN, without numbers.
struct OpeningLine {
    std::string code;
    std::string name;
    std::vector<std::string> moves;
};

struct PositionHit {
    int line = -1;  // index into the lines
    int plies = 0;  // plies of that line up to the position
};

class PositionIndex {
  public:
    // Replays every line from the initial position. A line with a move that does not play is left
    // out whole, and counted. An internal fault of the chess core stops the indexing; GetFault()
    // then holds it.
    explicit PositionIndex(std::vector<OpeningLine> lines);

    const Fault& GetFault() const { return fault_; }
    const PositionHit* Find(const PositionKey& key) const;
    const std::vector<OpeningLine>& Lines() const { return lines_; }
    std::size_t PositionCount() const { return positions_.size(); }
    int LinesLeftOut() const { return leftOut_; }
    // The first plies moves of the line with move numbers: "1.e4 c5 2.Nf3".
    std::string LineMoves(int line, int plies) const;

  private:
    void IndexLines();

    std::vector<OpeningLine> lines_;
    std::unordered_map<PositionKey, PositionHit, PositionKeyHash> positions_;
    int leftOut_ = 0;
    Fault fault_;
};

struct PositionMatch {
    bool found = false;
    PositionHit hit;
    int gamePly = 0;      // the game's ply at which it stood in the position (0: its start)
    int pliesPlayed = 0;  // plies of the game replayed
    std::string error;    // the move that could not be played, if any
};

// The first plies of blank-separated moves, numbered: "1.e4 c5 2.Nf3".
std::string NumberedMoves(std::string_view moves, int plies);

// The lines of an index of Phase II (from its files or a Line Master), in line number order: the
// moves of each Kelmarix.NX1 line and the code and name after its ">", the code cut at its first "/"
// with ignoreLineCodes.
struct LineIndex;
std::vector<OpeningLine> OpeningLinesOf(const LineIndex& index, bool ignoreLineCodes);

// Appends the lines of more that do not repeat the moves of a line already in lines.
void MergeOpeningLines(std::vector<OpeningLine>& lines, std::vector<OpeningLine> more);

// Plays the tokens on the board from the position it holds (the initial one, or a set-up start), at
// most maxPlies of them, looking every position up, the start included. The deepest listed position
// wins (the most plies of its line); between equally deep ones, the one the game reached later. A
// token that does not play ends the game with error set and nothing found.
PositionMatch MatchByPosition(Board& board, const PositionIndex& index,
                              const std::vector<std::string>& tokens, int maxPlies);

// The blank-separated tokens of a move text filtered as the game replay filters it (numbers,
// comments, variations and the result left out). moveTextLength is the length of the moves before
// the terminator's separator; 0 when not known, the text then ends with a terminator of at least
// three characters ("1-0"), which is cut. With unnumbered, the text begins with a move rather than
// the number of move 1 (ReplayRec's Unnumbered). False with the reason when the text holds no moves.
bool MoveTokensOf(std::string_view moveText, int moveTextLength, std::vector<std::string>& tokens,
                  std::string& error, bool unnumbered = false);

}  // namespace kelmarix
