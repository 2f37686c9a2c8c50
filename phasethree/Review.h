// Review.h
// The review of a matched game and the skip menu. By the option letters, ReviewGame shows the game's
// tag summary and first moves, the matched master line with the ply at which it matched, and the old
// and new codes side by side, then asks " s - skip menu > ". Enter goes on to the next game, a number
// or "a" lets the following games pass without display, a typed code skips forward to that code, and
// single letters switch the review and output options, after which the same game is shown again.
// While games are being skipped the review counts the conflicts between old and new codes.
//
// The menu changes PhaseThreeState::RunOptions, the live option letters of the run, which the shell
// saves after the phase.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/OptionSet.h"
#include "classify/CodeAssignment.h"
#include "console/Console.h"
#include "phasethree/PhaseThree.h"

namespace kelmarix {

inline constexpr std::size_t kSkipAnswerChars = 9;   // characters kept of an answer at the skip menu
inline constexpr int kSeparatorChars = 68;           // "-" after the game number
inline constexpr std::size_t kCompareCodeChars = 3;  // with I, codes are compared on these characters
inline constexpr std::size_t kMinSeekAnswer = 3;     // a code typed to skip forward to: 3 to 6 characters
inline constexpr std::size_t kMaxSeekAnswer = 6;

// Reviews the game state.Work.GameNumber, matched at ply on line state.Work.CurrentLine, and leaves
// its codes in state.Work.Codes for the assignment that follows. Each pass of its loop lowers
// SkipCount by one and reads the codes again; the loop ends after Enter, a number, or a pass that
// finds SkipCount above zero. With menu set the first pass shows only the prompt. "q" at the menu
// ends the program (QuitProgram).
void ReviewGame(Console& console, const PhaseThreeSettings& settings, PhaseThreeState& state, int ply,
                bool menu = false);

// Whether the review counts the codes as different: on their first three characters with I (line
// codes ignored), otherwise whole.
bool CodesDiffer(const GameCodes& codes, bool ignoreLineCodes);

// Whether the game is shown: not with C (conflicts only) unless the codes differ, not with O when it
// has no old code, and not when the menu flag is set (after the help only the prompt is repeated).
bool ShouldShowGame(OptionSet options, const GameCodes& codes, bool differ, bool menu);

// The skip count set by an answer of digits: the low 16 bits of its value, taken as signed, so 40000
// gives a negative count; 0 when the digits are too many to convert.
int16_t SkipCountOf(std::string_view digits);

// An answer of 3 to 6 characters beginning with a letter A to E and two digits is a code to skip
// forward to: every further game is skipped (SkipCount past the game count) until the first whose old
// code is not less than SeekCode, and the answer becomes "U". True when the answer was such a code.
bool ParseSeekCode(std::string& answer, int gameCount, ReviewState& review);

// The help listing of the skip menu, its toggles shown by the current option letters.
void ShowSkipHelp(Console& console, OptionSet options);

// The move label of a ply: "3." for ply 5 (White's move), "3..." for ply 6 (Black's).
std::string PlyLabel(int ply);

}  // namespace kelmarix
