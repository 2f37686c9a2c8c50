// Matcher.h
// Finds the master line that a replayed game follows to the deepest ply. Working down from the
// game's last replayed ply, at ply n the candidates are the lines whose hash after ply n equals the
// game's; they are tried shortest line first (ties to the earlier record) and each is confirmed by
// comparing the line's stored position after ply n with the game's board, so that a hash collision
// never makes a match.
//
// The matcher touches no run-wide state and writes nothing: what the interactive phase reports on the
// way (duplicated lines, a non-unique match, a line that fails to replay) comes back as events, in the
// order they happened. One Matcher per thread; the LineIndex is shared read-only.
#pragma once

#include <cstdint>
#include <vector>

#include "chess/Board.h"
#include "chess/PositionHash.h"
#include "classify/GameReplay.h"
#include "classify/LineIndex.h"
#include "stats/TallyArray.h"

namespace kelmarix {

struct MatchEvent {
    enum class Kind {
        DuplicatedLine,  // a second untried candidate of the chosen depth, equal to the ply: a duplicate
        NonUnique,       // the match was confirmed among several candidates
        LineError,       // the candidate's line text failed to replay
    };
    Kind kind;
    int16_t line = 0;  // LineNumber of the record concerned (the matched line for NonUnique)
    int ply = 0;
};

struct MatchResult {
    bool found = false;
    int ply = 0;              // the ply at which the game matched
    int16_t currentLine = 0;  // the last candidate verified; after a match, the matched line
    int16_t position = 0;     // the matched record's position in LineRecords
    std::vector<MatchEvent> events;
};

class Matcher {
  public:
    explicit Matcher(const LineIndex& index);

    // Matches one game. The index must be prepared (PrepareLineIndex).
    void MatchGame(const GamePositions& game, MatchResult& result);

  private:
    // True when one of the first c rows of the condensed table holds h at ply n.
    bool CondensedPreCheck(int c, int n, PositionHash h) const;
    // The untried candidate of least depth (ties to the lower position), marked as tried; 0 if none.
    int ChooseCandidate(int n, MatchResult& result);
    bool VerifyCandidate(int position, int n, const GamePositions& game, MatchResult& result);
    void MarkCandidate(int position, uint8_t depth);

    const LineIndex& index_;
    // Counter j: the low 8 bits of record j's depth while it is an untried candidate, else 0.
    TallyHandle candidateTally_;
    std::vector<uint16_t> marked_;  // positions whose counter is non-zero, in ascending order
    std::vector<uint16_t> merged_;
};

// Compares two snapshots byte by byte, leaving out the passant mark byte of every square.
bool SnapshotsEqual(const BoardSnapshot& a, const BoardSnapshot& b);

}  // namespace kelmarix
