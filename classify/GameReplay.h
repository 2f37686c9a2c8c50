// GameReplay.h
// The replay of a game's move text for classification: the text of the game text form from the "1"
// of move 1, filtered (terminator, comments, annotations, move numbers) and played for at most the
// ply limit, with the hash and snapshot after every ply. One record with its buffers per thread,
// reused for every game.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/Fault.h"
#include "chess/Board.h"
#include "chess/PositionHash.h"
#include "classify/LineIndex.h"
#include "pgn/GameText.h"
#include "pgn/MoveText.h"

namespace kelmarix {

inline constexpr std::uint16_t kGameWorkCapacity = 7000;  // bytes of the replay's text buffer

// The game side of a match: plies replayed (1..60) and the hash and snapshot after each ply (element
// n - 1 after ply n).
struct GamePositions {
    int plies = 0;
    const PositionHash* hashes = nullptr;
    const BoardSnapshot* snapshots = nullptr;
};

class GameReplay {
  public:
    explicit GameReplay(int plyLimit);

    // Replays the moves of gameText, which begin at movesStart and run for movesLength characters
    // before the separator of the terminator (0: not known, the terminator is then cut by the filter).
    // A game text shorter than the buffer is filtered in it; a longer one is filtered whole, with the
    // same steps. False with the reason in ErrorText(), or with an internal fault in LastFault().
    // With unnumbered, the moves begin with a move rather than the number of move 1 (ReplayRec's
    // Unnumbered); Phase III never replays such a text.
    bool Replay(Board& board, std::string_view gameText, std::size_t movesStart, std::size_t movesLength,
                bool unnumbered = false);
    // The game of the game file reader, whose texts are always filtered in the buffer.
    bool Replay(Board& board, const GameEntry& game);

    GamePositions Positions() const;
    const std::string& ErrorText() const;
    const Fault& LastFault() const { return last_->InternalFault; }

  private:
    bool ReplayInBuffer(Board& board, std::string_view moves, std::size_t movesLength);

    ReplayRec rec_;      // games within the buffer
    ReplayRec longRec_;  // longer games
    const ReplayRec* last_ = &rec_;
    std::vector<char> workText_;
    std::array<PositionHash, kMatchPlies + 1> hashes_{};
    std::array<BoardSnapshot, kMatchPlies> snapshots_{};
};

}  // namespace kelmarix
