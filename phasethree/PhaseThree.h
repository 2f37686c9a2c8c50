// PhaseThree.h
// Phase III: reads the games of the PGN input file, loads the index that Phase II built, replays,
// matches and reviews every game, assigns codes by the output options and writes all games, changed
// or not, to the PGN output file. In a diagnostic run (N) the hits are added to the tally file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/OptionSet.h"
#include "chess/PositionHash.h"
#include "classify/CodeAssignment.h"
#include "classify/GameReplay.h"
#include "classify/LineIndex.h"
#include "classify/Matcher.h"
#include "classify/ReviewState.h"
#include "console/Console.h"
#include "pgn/GameFile.h"
#include "phasethree/Conflicts.h"
#include "phasethree/GameDisplay.h"
#include "stats/TallyArray.h"

namespace kelmarix {

inline constexpr int kGamesPerProgressDot = 10;
inline constexpr int kBeepBeforeAskingAbove = 40;  // games: the existing-file question beeps first

// What Phase III is told by the settings.
struct PhaseThreeSettings {
    std::string PgnInputFile;
    std::string PgnOutputFile;
    std::string CodeTag;
    std::string OpeningTag;
    bool HashOn = false;
    std::string IndexFolder;  // where Kelmarix.NX1, .NX2 and .NX3 are; empty for the working folder
};

// The work record of Phase III: the index, the game at hand and its codes.
struct PhaseThreeWork {
    LineIndex Index;
    int16_t GameNumber = 0;
    int16_t CurrentLine = 0;
    GameCodes Codes;
};

// The run-wide state that Phase III reads and changes; the shell owns it for the whole run.
struct PhaseThreeState {
    explicit PhaseThreeState(OptionSet& options) : RunOptions(options) {}
    OptionSet& RunOptions;  // the live option letters (the review may change them)
    ReviewState Review;
    AssignState Assign;
    TallyHandle HitTally;
    GameTable Games;
    PhaseThreeWork Work;
    // The review's areas: the tag record and tag-section buffer of the game display, and the conflict
    // statistics, pending from the first conflict counted until ShowConflicts shows and releases them.
    GameDisplayWork Display;
    std::optional<ConflictCounts> Conflicts;
};

void RunPhaseThree(Console& console, const PhaseThreeSettings& settings, PhaseThreeState& state);

}  // namespace kelmarix
