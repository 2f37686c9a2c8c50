// GameText.h
// A game as the classification sees it: the game text form (its lines tidied and closed up, joined by
// carriage returns), the result spellings that end a game, and the tests made on a game's lines. The
// game file reader builds its games with these, the batch builds the game text of a game's own bytes
// with the same line rule, and the engine replays the moves of either.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelmarix {

inline constexpr std::size_t kMaxTerminatorWord = 7;

// The game terminators the reader accepts, in this order; compared byte for byte.
inline constexpr std::array<std::string_view, 18> ResultSpellings = {
    "1-0", "1/2-1/2", "1/2", "0-1",  "(1-0)", "(0-1)",     "(draw)",    "1:0", "0:1",
    "0.5", "(DRAW)",  "*",   "DRAW", "Draw",  "\xBD-\xBD", "\xAB-\xBB", "+-+", "4:4",
};

struct GameEntry {
    // The game text form: the game's lines tidied, empty lines left out, joined by a carriage return
    // (13) after every line but the terminator line; no line feed anywhere. In lines other than tag
    // lines every " ." and then every ". " is closed up to ".".
    std::string GameText;
    int16_t MovesStart = 0;   // offset of the "1" of move 1; before it lies the tag section
    int16_t MovesLength = 0;  // up to, not including, the separator before the terminator
    // A game the reader rejected (too long, no move 1, last game not terminated): it keeps its place,
    // is neither replayed nor classified, and is written back with its lines exactly as read. Its
    // GameText is empty and MovesStart and MovesLength are 0.
    bool Rejected = false;
    // Rejected only: the lines as read (each cut to 65534 characters), each ended by CR LF; empty
    // lines before and after the game are not part of it.
    std::string RawLines;
};

// Games[i - 1] is game i. GameCount counts every game of the file, rejected ones included.
struct GameTable {
    std::vector<GameEntry> Games;
    int16_t GameCount = 0;
    // The file began with a UTF-8 byte-order mark: it is no part of the first game, and a file
    // written from the table begins with it again.
    bool ByteOrderMark = false;
};

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The rule of a line's form in a game text: the line tidied (TidyText) and, unless it is then a tag
// line (beginning with "[" and ending with "]"), every " ." and then every ". " closed up to ".".
// WriteGameTextLine writes the form of the line that begins at line, whose characters run up to its
// first CR or LF or to end; lineEnd receives where they stop. out has room for end - line
// characters (more than the form may take) and may be line itself. Returns the length of the form, 0 for a
// line of blanks only.
std::size_t WriteGameTextLine(const char* line, const char* end, char* out, const char*& lineEnd);
// Turns a line without line ends into its form in a game text.
void CloseUpGameLine(std::string& line);
// Whether a line is its own form in a game text (CloseUpGameLine would leave it as it is).
bool IsGameTextForm(std::string_view line);
// Appends a tidied, non-empty line to a game text in the game text form: closed up, and followed by a
// carriage return unless it is the terminator line.
void AppendGameTextLine(std::string& text, std::string& line, bool terminatorLine);

// True when the line's last word is one of the ResultSpellings (a line ending in "]" never is);
// terminatorLength is then that word's length.
bool IsTerminatorLine(std::string_view line, int& terminatorLength);
// The offset of the "1" of move 1 in text, or -1.
int FindMoveOne(std::string_view text);
// True when the bytes of a game as read hold no move: after its tag lines (and a byte-order mark)
// only blanks, line ends, comments ({...} and ; to the line end) and ResultSpellings words, as in a
// forfeit. A game without move 1 that holds anything else has moves that cannot be read.
bool HoldsNoMoves(std::string_view raw);

// Appends one game in PGN layout to out: an empty line, the tag section, one empty line, the move
// text; lines end with CR LF. A rejected game is its lines as read, after the empty line.
void AppendGameText(const GameEntry& game, std::string& out);

}  // namespace kelmarix
