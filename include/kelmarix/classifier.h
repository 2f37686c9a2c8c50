// kelmarix/classifier.h
// The classification of games against an index, as kelmarix-classify does it: each game is
// replayed, the master line that it follows to the deepest ply is found, and the game's code and
// opening tags are set by the options. The game's text comes back exactly as it was given, except
// for the tag lines added or changed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kelmarix/error.h"
#include "kelmarix/extension.h"
#include "kelmarix/index.h"
#include "kelmarix/version.h"

namespace kelmarix {

// When the tags are written, as kelmarix-classify's --assign: added where the game lacks them (a game
// that keeps a code of another opening keeps its opening tag too), the same without that care, also
// replaced where they differ, or never (the result still tells the code).
enum class AssignMode { Missing, Fill, Always, None };

// How a game finds its line, as kelmarix-classify's --match: the line it follows to the deepest ply,
// position for position in the order played, or the line of the deepest named position (where a line
// ends) it reaches within its first maxPlies plies, whatever the order of its moves (from its own
// start for a game that starts from a set-up position).
enum class Matching { Ply, Position };

struct Options {
    Matching match = Matching::Ply;
    int maxPlies = 40;  // the position rule's plies, 1 to 400
    AssignMode assign = AssignMode::Missing;
    bool opening = true;           // set the opening tag as well as the code tag
    bool ignoreLineCodes = false;  // cut a line's code at its first "/" (C42/3 gives C42)
    // Tag names: a letter, then letters, digits or underscores, at most 28, none of the Seven Tag
    // Roster, FEN or SetUp; the code tag and the opening tag differ.
    std::string codeTag = "ECO";
    std::string openingTag = "Opening";
    // The opening name split into the opening tag and these two (--variation-tags).
    bool variationTags = false;
    std::string variationTag = "Variation";
    std::string subVariationTag = "SubVariation";
    Extension more{};  // what later minor releases add (kelmarix/extension.h)
};

enum class Status {
    Matched,        // classified
    NoCode,         // matched a line without a code: unchanged
    BadHeaders,     // matched, but the tags cannot take the new ones: unchanged
    NoMatch,        // no line matches at any ply
    SetUpPosition,  // starts from a set-up position ([FEN]): not replayed
    ReplayError,    // a move could not be played (reason tells which)
    NoMoveOne,      // no move 1 was found
    NotTerminated,  // the text ended inside the game (no result at its end)
    TooLong,        // longer than 64 MiB: not read
    Variant,        // its Variant tag names another game than standard chess: unchanged
};

// What the game's code tag came to.
enum class Change { None, Kept, Changed, Added };

struct Result {
    std::uint64_t game = 0;  // the game's number in its input, from 1
    Status status = Status::NoMatch;
    std::string statusText;  // "matched", "no match", the replay's error, ...: the report's status
    std::string code;        // the matched line's code, empty without a match
    std::string name;        // the matched line's opening name
    int ply = 0;             // the ply to which the game follows the line
    // The matched line in the index (LineText gives it), 0 without a match; under the position rule,
    // the index line of the matched entry's moves, 0 for an entry whose moves no index line holds
    // (the ply rule takes 10,000 lines, the position rule every entry).
    int lineNumber = 0;
    int entry = 0;        // the position rule's matched entry of its lists, from 1; else 0
    std::string line;     // the matched line's moves up to ply, numbered ("1.e4 e5 2.Nf3")
    std::string oldCode;  // the game's code tag before
    Change change = Change::None;
    std::string white;
    std::string black;
    std::string text;  // the game's text with its tags set
    Extension more{};  // what later minor releases add (kelmarix/extension.h)
};

namespace detail {
class ClassifierState;
}

// One per thread: it keeps the buffers of the replay and the matcher from game to game.
class KELMARIX_API Classifier {
  public:
    // Throws Error for a tag name that is not valid.
    explicit Classifier(const Index& index, const Options& options = {});
    ~Classifier();
    Classifier(Classifier&&) noexcept;
    Classifier& operator=(Classifier&&) noexcept;
    Classifier(const Classifier&) = delete;
    Classifier& operator=(const Classifier&) = delete;

    // Classifies the one game of a PGN text (the empty lines before it included). Throws Error when
    // the text holds no game or more than one.
    Result Classify(std::string_view pgn);
    // Classifies every game of a PGN text, in order; the texts of the results, joined, give the
    // classified text but for the empty lines after the last game.
    std::vector<Result> ClassifyAll(std::string_view pgn);

  private:
    std::unique_ptr<detail::ClassifierState> state_;
};

// The line that a sequence of moves follows to the deepest ply, such as "1.e4 c5 2.Nf3 d6": a
// result as for a game of these moves, its tags unchanged.
KELMARIX_API Result Lookup(const Index& index, std::string_view moves);
// The same by the options' rule (as kelmarix-classify --lookup with --match): with Matching::Position,
// the line of the deepest named position that the moves reach within maxPlies plies (lineNumber and
// entry as for a game by that rule). Of the other options, only ignoreLineCodes counts; options that
// a Classifier refuses throw Error. A move that does not play gives the status ReplayError with the
// reason as its statusText.
KELMARIX_API Result Lookup(const Index& index, std::string_view moves, const Options& options);

// The line of a listed position, by the position rule (as kelmarix-classify --lookup-fen): the line
// that ends at the position the FEN record gives, or that of the named position it stands for, or,
// for a position that is not listed, nothing found. The result has status Matched, with code, name,
// ply, line, entry and lineNumber as for a game by the position rule, or NoMatch. Of the options, only
// ignoreLineCodes counts. Throws Error with the command's message for a FEN record it cannot read.
KELMARIX_API Result LookupFen(const Index& index, std::string_view fen, const Options& options = {});

}  // namespace kelmarix
