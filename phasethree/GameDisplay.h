// GameDisplay.h
// What the review shows of a matched game: a header made from the game's tags with the first lines of
// its moves, and the matched master line with numbered moves. The header and the excerpt are cut into
// pieces of about 74 characters (SplitAtBreak), each written on a line of its own after one blank.
//
// Game texts are in the reader's form: the game's tidied lines joined by single carriage returns, with
// no line feed; the content ends at the first zero byte, or at the end of the string. The tag section
// is the text before movesStart; the move text is movesLength characters from there.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "console/Console.h"
#include "pgn/GameFile.h"
#include "pgn/TagSection.h"

namespace kelmarix {

inline constexpr std::size_t kTagSectionBuffer = 800;  // a longer tag section is shown raw
inline constexpr std::size_t kMinTagSection = 10;      // a shorter one cannot hold a usable tag
inline constexpr std::size_t kDisplayWidth = 74;       // characters of a piece before its break
inline constexpr std::size_t kMarkBreakAfter = 73;     // characters of the excerpt between break marks
inline constexpr int kExcerptLines = 4;                // lines of moves shown at most
inline constexpr char kPieceBreak = '%';               // separator of the summary, break mark of the excerpt

// The display's work areas, kept for the whole of Phase III and filled for one game at a time.
struct GameDisplayWork {
    TagRec Tags;
    std::array<char, kTagSectionBuffer> TagBuffer{};
};

// The move part of an index line ("moves >code name") with move numbers: "e4 c6 d4 d5 e5" becomes
// "1.e4 c6 2.d4 d5 3.e5". A carriage return stands before the move number whose position reaches 74,
// 148 and 222 characters. At most 255 characters.
std::string FormatLineMoves(std::string_view lineText);

// Copies the tag section into work.TagBuffer and parses it into work.Tags with all three display
// options set. False when the section is 800 characters or more, shorter than 10, does not begin with
// "[" or end with "]" (blanks and line ends after it aside), or the parser marks it invalid.
bool LoadGameTags(Console& console, GameDisplayWork& work, std::string_view gameText, int movesStart);
bool LoadGameTags(Console& console, GameDisplayWork& work, const GameEntry& game);

// Writes the tag summary ("Smith - Doe / 1995 / Paris Open / (3) / 1-0 ") and, after an empty line,
// at most four lines of the move text, each broken before a move number. False, with nothing
// written, when LoadGameTags fails: the caller then writes the raw game text.
bool ShowGameHeader(Console& console, GameDisplayWork& work, std::string_view gameText, int movesStart,
                    int movesLength);
bool ShowGameHeader(Console& console, GameDisplayWork& work, const GameEntry& game);

struct SplitPiece {
    std::string Piece;  // tidied, at most 255 characters
    std::string Rest;   // empty when nothing is left
};

// Cuts a piece of about width characters from the front of text (positions from 0): the whole text
// when it is not longer than width; otherwise up to the last primary character from width down to
// width / 2 + width / 4 + 1, else up to the last secondary character from there down to 6, else up
// to position 5.
SplitPiece SplitAtBreak(std::string_view text, std::size_t width, char primary, char secondary);

}  // namespace kelmarix
