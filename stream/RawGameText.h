// RawGameText.h
// A game's bytes as read and its game text: the game text built by the reader's rule, with the byte
// range of every line, and the assignment's tag edits made in the bytes, so that every byte that the
// edits do not concern is written back as it was read.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The game text of a piece in the game file reader's form (GameEntry::GameText). With terminated, the
// last line is the terminator line: it is not followed by a carriage return, and terminatorLength
// receives the length of its terminator.
void BuildGameText(std::string_view raw, bool terminated, std::string& text, int& terminatorLength);
// What a game text built in the place of a game's bytes needs to give them back: the bytes that the
// text does not keep as they were (a byte-order mark, lines of blanks, lines not in their form, line
// ends other than the first line's).
struct BytesNotes {
    struct Line {
        std::size_t index = 0;          // of the line among the lines of the bytes
        std::size_t contentLength = 0;  // of its bytes kept
        std::uint8_t endLength = 0;     // of its line end, kept
        bool inText = true;             // it is a line of the game text (it holds text)
        bool ownContent = false;        // its bytes are kept; else they are its form in the text
    };
    std::size_t size = 0;  // of the bytes
    std::size_t lineCount = 0;
    std::string mark;         // before the first line
    std::string usualEnd;     // the first line's line end
    std::vector<Line> lines;  // the lines that differ from their form with the usual line end
    std::string kept;         // their bytes kept, each line's followed by its line end, in order
};
// The game text of a terminated piece (BuildGameText(bytes, true, ...)) built in the place of its
// bytes, which then hold it, with the notes that give them back, so that a long game is not copied.
// Each line's form is at most its bytes, so the text written from the start never reaches the bytes
// not yet read. False, with the bytes left as they are, when the notes would take more than
// maxNoted bytes.
bool BuildGameTextInPlace(std::string& bytes, BytesNotes& notes, int& terminatorLength, std::size_t maxNoted);
// Gives back, in the place of text, the bytes that it was built from with notes (BuildGameTextInPlace).
// The string keeps its buffer: the bytes fill it as they did before.
void RestoreBytes(std::string& text, const BytesNotes& notes);

// The byte ranges in raw of the lines of its game text (built by BuildGameText) that begin at or
// before the text's position textEnd: only as far as the edits of a game reach, so that a long game
// needs no table of all its lines.
void MapGameTextLines(std::string_view raw, std::string_view text, std::size_t textEnd,
                      std::vector<RawLine>& lines);
// Both: the game text and the byte ranges of all its lines.
void BuildGameText(std::string_view raw, bool terminated, std::string& text, std::vector<RawLine>& lines,
                   int& terminatorLength);

// The end of the last text that edits replace or where they insert: the lines mapped up to it serve
// the functions below.
std::size_t TagEditsEnd(const TagEdits& edits);

// Makes the assignment's edits of the game text (built from raw by BuildGameText, its lines mapped at
// least as far as TagEditsEnd) in the bytes as read, appending the new bytes to out: a value replaced keeps
// the bytes around it, a new tag line follows the line before it with that line's own line end. Where an edit
// cannot be made in the bytes so that they read back as the edited text, the lines from the first edited to
// the last are written in the game text's form instead.
void ApplyTagEditsToBytes(std::string_view raw, const std::vector<RawLine>& lines, std::string_view text,
                          const TagEdits& edits, std::string& out);
// The same edits made in the bytes themselves, so that a long game is not copied: raw reads as the
// out of ApplyTagEditsToBytes afterwards.
void ApplyTagEditsInPlace(std::string& raw, const std::vector<RawLine>& lines, std::string_view text,
                          const TagEdits& edits);

}  // namespace kelmarix
