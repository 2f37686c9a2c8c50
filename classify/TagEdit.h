// TagEdit.h
// The edit that sets one tag of a game text (the game file reader's form: lines joined by carriage
// returns, the tag lines first), as a value to be made with the assignment's own edits: the value of
// the tag's line replaced, the line removed, or a new tag line inserted at a given position.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "classify/CodeAssignment.h"

namespace kelmarix {

// Where the line of a tag that the text has ends: the start of the line after it; nothing when the
// text has no such tag line (or nothing follows it).
std::optional<std::size_t> AfterTagLine(std::string_view gameText, std::string_view tag);

// The edit that sets tag to value, or nothing when none is wanted or possible. A tag present with a
// value keeps it unless replace is set; one with an empty value gets the value in place; with replace
// an empty value removes the tag's line. An absent tag is inserted as a line at insertAt (the start of
// a line), when given.
std::optional<TextEdit> TagEditFor(std::string_view gameText, std::string_view tag, std::string_view value,
                                   bool replace, std::optional<std::size_t> insertAt);

// Adds edits to the assignment's, keeping them in the order of their positions; at one position an
// insertion stays before the edits that follow it and after those given before it.
void AddTagEdit(TagEdits& edits, TextEdit edit);

}  // namespace kelmarix
