// CodeAssignment.h
// A game's old and new classification, and the writing of the new one into the game's text. The old
// code and opening are the values of the game's code and opening tags; the new ones follow the ">" of
// the matched Kelmarix.NX1 line. AssignCodes inserts or replaces the code tag and, with the option D,
// the opening tag.
//
// The core routines touch no console and no run-wide globals: everything they read and change is in
// their arguments, and AssignCodes reports by its outcome, so that games may be classified on several
// threads side by side, each with its own AssignState and ReviewState. The interactive phase puts its
// dialogue around them (phasethree/AssignDialogue).
//
// Game texts are in the reader's form: the game's tidied lines joined by single carriage returns, with
// no line feed; the content ends at the first zero byte, or at the end of the string.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/OptionSet.h"
#include "classify/ReviewState.h"

namespace kelmarix {

inline constexpr std::size_t kMaxCodeChars = 31;      // OldCode, NewCode
inline constexpr std::size_t kMaxOpeningChars = 255;  // OldOpening, NewOpening, tag values
inline constexpr std::size_t kMaxTagPrefix = 31;      // CodeTagPrefix, OpeningTagPrefix

// The output option letters that assignment reads. E (code only) is the absence of D here: the
// opening tag is handled exactly when D is set.
struct AssignOptions {
    bool X = false;  // assign when absent: insert missing tags, keep existing values
    bool Y = false;  // assign always: insert missing tags and replace values that differ; beats X
    bool D = false;  // descriptions: handle the opening tag as well
    bool I = false;  // ignore line codes: a master line's code is cut at its first "/"
};
AssignOptions AssignOptionsOf(OptionSet options);

// Run-wide assignment state, one per run.
struct AssignState {
    // "[" + tag name + " " + double quote, built once per run by GetOldCodes.
    std::string CodeTagPrefix;
    std::string OpeningTagPrefix;
    // Set when a game's headers could not take an inserted tag; from then on nothing is assigned.
    bool BadHeaders = false;
    // A game without a Result tag takes an inserted code tag after its last tag line (the last of
    // the lines from the start of its text that begin with "["). Unset, as in Phase III, such headers
    // cannot take it.
    bool AfterLastTag = false;
};

// The old and new classification of the game at hand.
struct GameCodes {
    std::string OldCode;     // at most kMaxCodeChars
    std::string OldOpening;  // at most kMaxOpeningChars
    std::string NewCode;     // at most kMaxCodeChars
    std::string NewOpening;  // at most kMaxOpeningChars
};

// "[" + tagName + " " + a double quote, cut to kMaxTagPrefix characters.
std::string TagPrefix(std::string_view tagName);

// The characters between the first occurrence of prefix anywhere in gameText and the next double
// quote, at most kMaxOpeningChars of them; empty when the prefix or the closing quote is missing (or
// the prefix is empty).
std::string GetTagValue(std::string_view gameText, std::string_view prefix);

// The values of several tags, values[i] as GetTagValue(gameText, prefixes[i]) reads it, found in one
// pass over the text. values has as many elements as prefixes.
void GetTagValues(std::string_view gameText, std::span<const std::string_view> prefixes,
                  std::span<std::string> values);
// The same over the text that is head followed by tail, neither of them copied.
void GetTagValues(std::string_view head, std::string_view tail, std::span<const std::string_view> prefixes,
                  std::span<std::string> values);
// The same, with places[i] the place of the first occurrence of prefixes[i] in the content of head
// followed by tail (npos when it has none, or the prefix is empty). places has as many elements as
// prefixes.
void GetTagValues(std::string_view head, std::string_view tail, std::span<const std::string_view> prefixes,
                  std::span<std::string> values, std::span<std::size_t> places);

// Builds the tag prefixes when they are still empty, reads OldCode from the code tag and ends a skip
// to a typed code (SeekCode) at the first game whose old code is not less than it. OldOpening is read
// when SkipCount is at most 1 or X or Y is set; otherwise it keeps its previous value.
void GetOldCodes(std::string_view gameText, std::string_view codeTag, std::string_view openingTag,
                 AssignOptions options, AssignState& state, ReviewState& review, GameCodes& codes);
// The same from the values of the code and opening tags already read (GetTagValue of the state's
// prefixes, which are built already).
void GetOldCodes(std::string_view codeValue, std::string_view openingValue, AssignOptions options,
                 ReviewState& review, GameCodes& codes);

// Reads NewCode and NewOpening from the text after the first ">" of an index line; both empty when
// the line has no ">". With ignoreLineCodes the code is cut before its first "/".
void GetNewCodes(std::string_view lineText, bool ignoreLineCodes, GameCodes& codes);

enum class AssignOutcome {
    Unchanged,   // nothing to change (or neither X nor Y set)
    Changed,     // gameText holds the new tags
    NoCode,      // the matched line has no code: game unchanged
    BadHeaders,  // the headers cannot take an inserted tag or the new code: BadHeaders is now set, game
                 // unchanged (save a same-length code replaced in place before the opening was found
                 // wanting)
    Stopped,     // BadHeaders was set earlier in the run: nothing is assigned
    Logic5273,   // a tag that was read cannot be found again: game unchanged, the run must end
    Logic5274,
    Logic5275,
    Logic5276,
};

// One change of a game text: length characters from at replaced by text (an insertion when length is
// 0). Positions are those of the game text before any change.
struct TextEdit {
    std::size_t at = 0;
    std::size_t length = 0;
    std::string text;
};

// What the assignment changes in a game text: the value in a tag line replaced (the characters of
// the old value), or a new tag line with its carriage return inserted at the start of the line that
// it comes before. Edits are in the order of their positions and apart from one another; a tag line
// inserted after one inserted just before it is a second insertion at the same position.
struct TagEdits {
    std::vector<TextEdit> Edits;
    // The assigned text is the content of the game text alone: whatever follows a zero byte goes.
    bool DropsTail = false;
    // The values of the code and opening tags in the assigned text (GetTagValue), when there are
    // edits.
    std::string CodeValue;
    std::string OpeningValue;
};

// The places of the first occurrences of the code and opening tag prefixes (those of the AssignState)
// in a game text's content, npos where there is none: GetTagValues finds them as it reads the values.
struct TagPlaces {
    std::size_t Code = std::string_view::npos;
    std::size_t Opening = std::string_view::npos;
};

// Chooses how codes.NewCode (and with D codes.NewOpening) is written into gameText by the options X,
// Y and D, and returns the edits that do it; the text itself is not changed. Tidies codes.OldCode and
// codes.NewCode first. A tag present with an empty value gets the new value in place rather than a
// second tag. The tag prefixes must have been built (GetOldCodes). Edits are given only with Changed
// and with BadHeaders (a same-length code replaced in place before the opening was found wanting).
// With places, those of gameText, the tags are not searched for again while the text is unchanged.
AssignOutcome AssignCodes(std::string_view gameText, GameCodes& codes, AssignOptions options,
                          AssignState& state, TagEdits& edits, const TagPlaces* places = nullptr);
// Applies edits to the game text they were chosen for.
void ApplyTagEdits(const TagEdits& edits, std::string& gameText);

// The same, with the edits applied to gameText.
AssignOutcome AssignCodes(std::string& gameText, GameCodes& codes, AssignOptions options, AssignState& state);

// The message of an outcome that must end the run ("Logic 5273" to "Logic 5276"); empty for the others.
std::string_view AssignFaultText(AssignOutcome outcome);

}  // namespace kelmarix
