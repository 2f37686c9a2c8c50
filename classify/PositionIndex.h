// PositionIndex.h
// Matching by position: the positions of an opening list keyed exactly (PositionKey). A position
// where an entry ends is a named position, with the first entry in the list that ends there. A
// position that entries only pass on the way to their ends is listed too, when the deepest named
// position before it on the first entry that passes it has that entry's code (on three characters):
// it takes that named position's entry, so that a game that reaches it by another order of moves
// keeps the code of the entry it transposed into, while a game that leaves an entry before its end
// gets no more than the named positions it reached. A game gets the deepest of the named positions
// that the positions of its first plies are or stand for, and of the entries that end there the one
// whose moves it played, else the first; games that start from a set-up position are matched from
// their own start. Every entry of the list counts: there is no limit on their number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/Fault.h"
#include "chess/Board.h"
#include "classify/PositionKey.h"
#include "classify/PositionTable.h"

namespace kelmarix {

inline constexpr int kDefaultPositionPlies = 40;  // plies of a game looked up by default
// The characters of codes compared for a passed position: the opening's code without its letters.
inline constexpr std::size_t kPassedCodeChars = 3;

// One line of an opening list: its code, its name and its moves in SAN, without numbers.
struct OpeningLine {
    std::string code;
    std::string name;
    std::vector<std::string> moves;
};

class PositionIndex {
  public:
    // Replays every line from the initial position. A line with a move that does not play is left
    // out whole, and counted. An internal fault of the chess core stops the indexing; GetFault()
    // then holds it.
    explicit PositionIndex(std::vector<OpeningLine> lines);

    const Fault& GetFault() const { return fault_; }
    const PositionHit* Find(const PositionKey& key) const;
    // The same, with the key's PositionKeyHash known.
    const PositionHit* Find(const PositionKey& key, uint64_t hash) const {
        return positions_.Find(key, hash);
    }
    // Of the entries that end where the entry line ends, the first whose positions are those of the
    // path (its hash, PathHash, after each move from the initial position); line when none is.
    int EntryFollowed(int line, uint64_t path) const;
    const PositionKey& InitialKey() const { return initial_; }
    const std::vector<OpeningLine>& Lines() const { return lines_; }
    std::size_t PositionCount() const { return positions_.Size(); }
    int LinesLeftOut() const { return leftOut_; }
    // The first plies moves of the line with move numbers: "1.e4 c5 2.Nf3".
    std::string LineMoves(int line, int plies) const;

  private:
    void IndexLines();
    void IndexPassedPositions(Board& board, std::size_t line);

    std::vector<OpeningLine> lines_;
    PositionKey initial_;
    PositionTable positions_;
    std::vector<uint64_t> paths_;  // of every line, the PathHash of its positions
    // Of an entry whose end is a named position, the later entries that end there too, in list order.
    std::unordered_map<int, std::vector<int>> alsoEnding_;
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

// The hash of a path of positions, extended by one position: PathHash(PathHash(0, a), b) for a then b.
uint64_t PathHash(uint64_t path, const PositionKey& key);
// The same, with the key's PositionKeyHash known.
uint64_t PathHashOf(uint64_t path, uint64_t keyHash);

// Plays the tokens on the board from the position it holds (the initial one, or a set-up start), at
// most maxPlies of them, looking every position up, the start included. The listed position with the
// deepest named position wins (the most plies of its entry); between equally deep ones, the one the
// game reached later. Of the entries that end at the winning position, a game from the initial
// position gets the one whose moves it played, in their order, when there is one; else the first in
// the list. A token that does not play ends the game with error set and nothing found.
PositionMatch MatchByPosition(Board& board, const PositionIndex& index,
                              const std::vector<std::string>& tokens, int maxPlies);

// The blank-separated tokens of a move text filtered as the game replay filters it (numbers,
// comments, variations and the result left out). moveTextLength is the length of the moves before
// the terminator's separator; 0 when not known, the text then ends with a terminator of at least
// three characters ("1-0"), which is cut. With unnumbered, the text begins with a move rather than
// the number of move 1 (ReplayRec's Unnumbered). Only the first maxTokens tokens are kept (at least
// one): the matcher plays no more than its plies. False with the reason when the text holds no moves.
bool MoveTokensOf(std::string_view moveText, int moveTextLength, std::vector<std::string>& tokens,
                  std::string& error, bool unnumbered = false,
                  int maxTokens = std::numeric_limits<int>::max());

}  // namespace kelmarix
