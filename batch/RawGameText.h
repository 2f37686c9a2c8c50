// RawGameText.h
// A game's bytes as read and its game text: the game text built by the reader's rule, with the byte
// range of every line, and the assignment's tag edits made in the bytes, so that every byte that the
// edits do not concern is written back as it was read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "classify/CodeAssignment.h"

namespace kelmarix {

// A non-empty line of a game's bytes and its place in the game text.
struct RawLine {
    std::size_t start = 0;       // first byte of the line
    std::size_t contentEnd = 0;  // where its line end begins
    std::size_t end = 0;         // after its line end
    std::size_t textStart = 0;   // where the line begins in the game text
};

// The game text of a piece in the game file reader's form (GameEntry::GameText), with the byte ranges
// of its lines in raw. With terminated, the last of them is the terminator line: it is not followed by
// a carriage return, and terminatorLength receives the length of its terminator.
void BuildGameText(std::string_view raw, bool terminated, std::string& text, std::vector<RawLine>& lines,
                   int& terminatorLength);

// Makes the assignment's edits of the game text (built from raw by BuildGameText, with lines) in the
// bytes as read, appending the new bytes to out: a value replaced keeps the bytes around it, a new tag
// line follows the line before it with that line's own line end. Where an edit cannot be made in the
// bytes so that they read back as the edited text, the lines from the first edited to the last are
// written in the game text's form instead.
void ApplyTagEditsToBytes(std::string_view raw, const std::vector<RawLine>& lines, std::string_view text,
                          const TagEdits& edits, std::string& out);

}  // namespace kelmarix
