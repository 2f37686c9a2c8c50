// LineEditor.h
// The line editor with which file names are changed: the user types underneath the text; each typed
// character replaces the one above it, an asterisk blanks it, a blank leaves it unchanged.
#pragma once

#include <string>
#include <string_view>

#include "console/Console.h"

namespace kelmarix {

// Edits text (at most 63 characters) in place until an empty answer. A lone "*", "Q" or "q" ends the
// editor with text set to "*" or "Q"; the caller decides what those mean. A change that leaves the
// text empty restores the text given on entry.
void EditField(Console& console, std::string_view label, std::string& text);

}  // namespace kelmarix
