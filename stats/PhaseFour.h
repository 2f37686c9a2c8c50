// PhaseFour.h
// Phase IV: the report of the hit tally. Either erases the tally file (the Recording option "Reset")
// or loads it with the line texts of Kelmarix.NX1 and runs a dialogue: the user enters a hit count and
// sees every master line with that count, on the console or, with an "F" after the number, in the
// statistics output file, each line written as a small game that a chess reader can load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/Console.h"
#include "stats/TallyArray.h"

namespace kelmarix {

inline constexpr std::size_t kHitsAnswerChars = 31;  // the answer at " Hits > "
inline constexpr std::size_t kPageAnswerChars = 9;   // the answer at the end of a page
inline constexpr int kPageLines = 22;                // console lines of a listing between pauses
// Result reference of a failed open (or completion) of the statistics output.
inline constexpr int16_t kStatsOpenPlace = 463;

// One master line of the report, from its Kelmarix.NX1 line.
struct ReportLine {
    std::string Heading;  // after the first ">": the line's code and opening description
    std::string Moves;    // before the " >": its moves in SAN without move numbers
};

// Splits an index line at its first ">"; nothing when it has none.
std::optional<ReportLine> ToReportLine(std::string_view indexLine);

// Runs Phase IV. recordingReset is the Recording option (1: "Reset"); statsOutputFile the name of the
// statistics output; indexFolder the folder of Kelmarix.NX1 and Kelmarix.NX3 (empty for the working
// folder). hitTally is the run-wide handle of the hit tally: loaded here and left to the
// caller to dispose of. Ends the program through Terminate when Kelmarix.NX1 is missing or does not
// fit the tally, through CheckIO when the statistics output cannot be written, and through
// QuitProgram on a "Q" answer. A statistics file is put in place only when the dialogue ends
// normally: until then the file of an earlier run stays as it was.
void RunPhaseFour(Console& console, uint8_t recordingReset, std::string_view statsOutputFile,
                  TallyHandle& hitTally, std::string_view indexFolder = {});

}  // namespace kelmarix
