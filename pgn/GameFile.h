// GameFile.h
// The PGN game file: reading a whole file of games into the game table, and writing games back out
// in PGN layout. The reader is lenient about layout (blank lines, blanks around full stops, many
// spellings of a result) and strict about its limits (4000 games, 7000 characters of a game). No game
// of the file is lost: one the reader cannot use keeps its place as a rejected entry holding its lines
// as read, and is written back unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/Console.h"
#include "console/FileReplacement.h"
#include "console/FileSystem.h"

namespace kelmarix {

inline constexpr int kMaxGames = 4000;              // games held from one PGN file
inline constexpr std::size_t kMaxGameText = 7000;   // characters of a game before its terminator
inline constexpr std::size_t kMaxGameLine = 65534;  // characters of one line read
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

// Why ReadOneGame gave no usable game.
enum class GameFailure {
    None,           // a game
    TooLong,        // more than 7000 characters before the terminator: rejected
    NoMoveOne,      // rejected
    NotTerminated,  // the file ended after text without a terminator line: rejected
    NothingLeft,    // the file ended with no text or only an empty line: no entry
};

// The reader's message for a game it cannot use ("Move 1 not found", ...); empty for None and
// NothingLeft.
std::string_view GameFailureText(GameFailure failure);

// Cuts the lines of an open text file into games, one call per game. Reports nothing: the caller
// decides what to say about a failure.
class GameReader {
  public:
    explicit GameReader(TextLineReader& lines) : lines_(lines) {}

    // Reads the next game into entry. A rejected game comes with its failure and Rejected set; with
    // NothingLeft the entry is empty. AtEnd() tells whether the file has been read to its end.
    GameFailure ReadOneGame(GameEntry& entry);
    bool AtEnd() const { return atEnd_; }
    // Reads on over empty lines; true when a line with text follows (it is read and dropped).
    bool TextFollows();
    // Lines read so far; after a failure, the line at which it was found.
    int32_t LineCount() const { return lineCount_; }
    int32_t FailureLine() const { return failureLine_; }
    // Whether the file began with a UTF-8 byte-order mark (left out of the first line).
    bool ByteOrderMark() const { return byteOrderMark_; }

  private:
    // Reads the next line into raw_ (as read) and line_ (tidied); false at the end of the file.
    bool NextLine();

    TextLineReader& lines_;
    std::string raw_;
    std::string line_;
    int32_t lineCount_ = 0;
    int32_t failureLine_ = 0;
    bool atEnd_ = false;
    bool byteOrderMark_ = false;
};

// Reads games into table until the end of the file or the limit, reporting each failure on the
// console (with a pause). When text remains after the limit: "Games in file exceed " + limit +
// ". Balance ignored." and a pause; the rest of the file is ignored.
void ReadGames(Console& console, TextLineReader& lines, int limit, GameTable& table);

// Opens and reads the whole file. False with errorText "I/O Result : 002 Could not open x",
// "File x does not hold any games" or "No games to get".
bool LoadGameFile(Console& console, std::string_view fileName, GameTable& table, std::string& errorText);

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
// Writes AppendGameText's bytes to the file; returns the result code (the caller gives it to CheckIO
// with place 614).
int WriteGameText(FileReplacement& file, const GameEntry& game);

void ReleaseGames(GameTable& table);

}  // namespace kelmarix
