// AssignDialogue.h
// The code assignment with the dialogue of the interactive phase around it.
#pragma once

#include <string>

#include "classify/CodeAssignment.h"
#include "console/Console.h"

namespace kelmarix {

// AssignCodes with the dialogue of the interactive phase: "no code to assign for game #" and the number,
// the bad-headers report, or Terminate with "Logic 5273" to "Logic 5276".
AssignOutcome AssignCodes(Console& console, int gameNumber, std::string& gameText, GameCodes& codes,
                          AssignOptions options, AssignState& state);

// Sets BadHeaders, beeps and writes " Bad PGN headers. Proof gamefile w/ VERDAN.exe" on a line of its own.
void ReportBadHeaders(Console& console, AssignState& state);

}  // namespace kelmarix
