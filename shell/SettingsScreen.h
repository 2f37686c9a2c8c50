// SettingsScreen.h
// The numbered settings screen of the selected phase, the handling of an answer to its item prompt,
// and the menus behind the items. A menu given a non-empty pre-typed answer (the second word of the
// item answer) acts on it at once without showing itself; otherwise it shows its lines and reads an
// answer. Menus decide on the first character of the tidied answer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/Console.h"
#include "shell/RunRec.h"

namespace kelmarix {

// The name shown for a phase number ("Phase I" ... "Phase IV"); empty for any other number.
std::string_view PhaseName(int16_t phase);

// The letters of runOptions in display order within brackets ("[L,G,X,D]"), preceded by the preset
// name and a blank when asked ("Standard [L,G,X,D]").
std::string OptionsText(OptionSet runOptions, bool withPresetName);

void ShowSettings(Console& console, const RunState& state);
// answer: tidied, not empty and not starting with H or h.
void HandleItemEntry(Console& console, std::string_view answer, RunState& state);

// The menus. Each may end the program where it accepts Q.
int16_t ChoosePhaseMenu(Console& console, OptionSet runOptions, std::string_view preTyped);
void CodeAssignmentsMenu(Console& console, OptionSet& runOptions, std::string_view preTyped);
void PgnTagsMenu(Console& console, std::string& codeTag, std::string& openingTag, std::string_view preTyped);
uint8_t HashOptionMenu(Console& console, uint8_t hashOn, std::string_view preTyped);
void RecordingOptionsMenu(Console& console, uint8_t& recordingReset, std::string_view preTyped);
// Offers to erase the settings file and the index files; on yes it does so and ends the program.
void TidyOption(Console& console);
void ShowHelp(Console& console);

}  // namespace kelmarix
