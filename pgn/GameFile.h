// GameFile.h
// The PGN game file: reading a whole file of games into the game table, and writing games back out
// in PGN layout. The reader is lenient about layout (blank lines, blanks around full stops, many
// spellings of a result) and strict about its limits (4000 games, 7000 characters of a game). No game
// of the file is lost: one the reader cannot use keeps its place as a rejected entry holding its lines
// as read, and is written back unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/Console.h"
#include "files/FileReplacement.h"
#include "files/FileSystem.h"
#include "pgn/GameText.h"

namespace kelmarix {

inline constexpr int kMaxGames = 4000;              // games held from one PGN file
inline constexpr std::size_t kMaxGameText = 7000;   // characters of a game before its terminator
inline constexpr std::size_t kMaxGameLine = 65534;  // characters of one line read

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

// Writes AppendGameText's bytes to the file; returns the result code (the caller gives it to CheckIO
// with place 614).
int WriteGameText(FileReplacement& file, const GameEntry& game);

void ReleaseGames(GameTable& table);

}  // namespace kelmarix
