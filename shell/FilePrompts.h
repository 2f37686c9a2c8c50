// FilePrompts.h
// The two prompts with which the settings screen changes a file name: the user edits the name with the
// line editor, the name is tested, and the user may try again or exclude the file. An excluded file
// comes back as the name "*".
#pragma once

#include <string>
#include <string_view>

#include "console/Console.h"

namespace kelmarix {

inline constexpr std::string_view kExcludedName = "*";

// A file the phase will read: it must exist. Ends the program when the user declines to exclude it.
void InputFilePrompt(Console& console, std::string_view label, std::string& name);
// A file the phase will write: it must be creatable; an existing one is only warned about.
void OutputFilePrompt(Console& console, std::string_view label, std::string& name);

}  // namespace kelmarix
