// CodeAssignment.cpp
// Old codes from the game's tags, new codes from the matched index line, and the insertion or
// replacement of the code and opening tags in the game's text.
#include "classify/CodeAssignment.h"

#include <algorithm>
#include <optional>
#include <string>

#include "console/MiscUnit.h"
#include "console/Prompts.h"
#include "console/Termination.h"

namespace kelmarix {

namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr char kLineEnd = '\r';
constexpr std::string_view kResultPrefix = "[Result \"";
constexpr std::string_view kTagEnd = "\"]";

// The content of a zero-terminated text: up to its first zero byte, or all of it.
std::string_view Content(std::string_view text) {
    const std::size_t zero = text.find('\0');
    return zero == npos ? text : text.substr(0, zero);
}

// The first occurrence of pattern in text at or after from; an empty pattern is never found.
std::size_t FindFrom(std::string_view text, std::string_view pattern, std::size_t from = 0) {
    return pattern.empty() ? npos : text.find(pattern, from);
}

// Replaces the first occurrence of oldValue after the prefix at prefixAt; a value that no longer
// occurs there is simply not replaced.
void ReplaceValueAfter(std::string& text, std::size_t prefixAt, std::string_view prefix,
                       std::string_view oldValue, std::string_view newValue) {
    const std::size_t at = FindFrom(Content(text), oldValue, prefixAt + prefix.size());
    if (at != npos) text.replace(at, oldValue.size(), newValue);
}

enum class Fill { Filled, NotEmpty, NoClosingQuote };

// A tag whose prefix stands at prefixAt and whose value is empty (or blanks only) gets newValue in
// place, so that the game never carries two tags of one name.
Fill FillEmptyValue(std::string& text, std::size_t prefixAt, std::string_view prefix,
                    std::string_view newValue) {
    const std::size_t valueAt = prefixAt + prefix.size();
    const std::size_t quote = Content(text).find('"', valueAt);
    if (quote == npos) return Fill::NoClosingQuote;
    if (!Tidied(std::string_view(text).substr(valueAt, quote - valueAt)).empty()) return Fill::NotEmpty;
    text.replace(valueAt, quote - valueAt, newValue);
    return Fill::Filled;
}

// Turns the line end at lineEnd into: line end, the tag line prefix + value + quote and bracket, line
// end. The new tag becomes the line after the one that lineEnd closes.
void InsertTagLine(std::string& text, std::size_t lineEnd, std::string_view prefix, std::string_view value) {
    std::string line;
    line.reserve(prefix.size() + value.size() + kTagEnd.size() + 1);
    line.append(prefix).append(value).append(kTagEnd).push_back(kLineEnd);
    text.insert(lineEnd + 1, line);
}

// A game without a code value: fills an empty code tag, or inserts the code tag as the line after the
// Result tag line. False when the headers cannot take it: no Result tag, or no line end after it (the
// Result tag line is the last of the text), when no line can follow it.
bool AddCodeTag(std::string& work, std::string_view newCode, const AssignState& state) {
    const std::size_t tagAt = FindFrom(work, state.CodeTagPrefix);
    if (tagAt != npos) {
        // A value that is not empty after all (codes read from another text) is left as it is.
        return FillEmptyValue(work, tagAt, state.CodeTagPrefix, newCode) != Fill::NoClosingQuote;
    }
    const std::size_t resultAt = FindFrom(work, kResultPrefix);
    if (resultAt == npos) return false;
    const std::size_t lineEnd = work.find(kLineEnd, resultAt);
    if (lineEnd == npos) return false;
    InsertTagLine(work, lineEnd, state.CodeTagPrefix, newCode);
    return true;
}

// A game without an opening value: fills an empty opening tag, or inserts the opening tag as the line
// after the code tag line.
std::optional<AssignOutcome> AddOpeningTag(std::string& work, std::string_view newOpening,
                                           const AssignState& state) {
    const std::size_t tagAt = FindFrom(work, state.OpeningTagPrefix);
    if (tagAt != npos) {
        if (FillEmptyValue(work, tagAt, state.OpeningTagPrefix, newOpening) == Fill::NoClosingQuote) {
            return AssignOutcome::BadHeaders;
        }
        return std::nullopt;
    }
    const std::size_t codeAt = FindFrom(work, state.CodeTagPrefix);
    if (codeAt == npos) return AssignOutcome::Logic5275;
    const std::size_t lineEnd = work.find(kLineEnd, codeAt);
    if (lineEnd == npos) return AssignOutcome::BadHeaders;
    InsertTagLine(work, lineEnd, state.OpeningTagPrefix, newOpening);
    return std::nullopt;
}

// How the code was changed: in place in the game's text (a code of the same length), or in a working
// copy that becomes the game's text only when the opening went well too.
struct CodeChange {
    std::size_t inPlaceAt = npos;
    std::optional<std::string> work;
};

// True when the opening step will look for the opening tag again (D) and replacing the length
// characters from position at would take part of its prefix away: a code value without its closing
// quote runs on into the opening tag, and the headers cannot take the new code.
bool CutsIntoOpeningTag(std::string_view text, std::size_t at, std::size_t length, AssignOptions options,
                        const AssignState& state) {
    if (!options.D || at == npos) return false;
    const std::size_t openingAt = FindFrom(Content(text), state.OpeningTagPrefix);
    return openingAt != npos && openingAt < at + length && at < openingAt + state.OpeningTagPrefix.size();
}

// The code tag: replaced in place when Y finds a code of the same length that differs, replaced or
// added in the working copy when the length differs. Reports a failure, or nothing.
std::optional<AssignOutcome> AssignCode(std::string& gameText, CodeChange& change, const GameCodes& codes,
                                        AssignOptions options, const AssignState& state) {
    const std::string_view prefix = state.CodeTagPrefix;
    if (codes.NewCode.size() == codes.OldCode.size()) {
        if (codes.NewCode == codes.OldCode || !options.Y) return std::nullopt;
        const std::size_t tagAt = FindFrom(Content(gameText), prefix);
        if (tagAt == npos) return AssignOutcome::Logic5273;
        const std::size_t at = FindFrom(Content(gameText), codes.OldCode, tagAt + prefix.size());
        if (CutsIntoOpeningTag(gameText, at, codes.OldCode.size(), options, state)) {
            return AssignOutcome::BadHeaders;
        }
        change.inPlaceAt = at;
        if (at != npos) gameText.replace(at, codes.OldCode.size(), codes.NewCode);
    } else if (codes.OldCode.empty()) {
        change.work.emplace(Content(gameText));
        if (!AddCodeTag(*change.work, codes.NewCode, state)) return AssignOutcome::BadHeaders;
    } else if (options.Y) {
        change.work.emplace(Content(gameText));
        const std::size_t tagAt = FindFrom(*change.work, prefix);
        if (tagAt == npos) return AssignOutcome::Logic5274;
        const std::size_t at = FindFrom(*change.work, codes.OldCode, tagAt + prefix.size());
        if (CutsIntoOpeningTag(*change.work, at, codes.OldCode.size(), options, state)) {
            return AssignOutcome::BadHeaders;
        }
        if (at != npos) change.work->replace(at, codes.OldCode.size(), codes.NewCode);
    }
    return std::nullopt;
}

// The opening tag in the working copy: added when the game has no opening value, replaced by Y.
std::optional<AssignOutcome> AssignOpening(std::string& work, const GameCodes& codes, AssignOptions options,
                                           const AssignState& state) {
    if (codes.OldOpening.empty()) return AddOpeningTag(work, codes.NewOpening, state);
    if (!options.Y) return std::nullopt;
    const std::size_t tagAt = FindFrom(work, state.OpeningTagPrefix);
    if (tagAt == npos) return AssignOutcome::Logic5276;
    ReplaceValueAfter(work, tagAt, state.OpeningTagPrefix, codes.OldOpening, codes.NewOpening);
    return std::nullopt;
}

}  // namespace

AssignOptions AssignOptionsOf(OptionSet options) {
    return AssignOptions{options.Has('X'), options.Has('Y'), options.Has('D'), options.Has('I')};
}

std::string TagPrefix(std::string_view tagName) {
    std::string prefix = "[";
    prefix.append(tagName).append(" \"");
    if (prefix.size() > kMaxTagPrefix) prefix.resize(kMaxTagPrefix);
    return prefix;
}

std::string GetTagValue(std::string_view gameText, std::string_view prefix) {
    const std::string_view text = Content(gameText);
    const std::size_t prefixAt = FindFrom(text, prefix);
    if (prefixAt == npos) return {};
    const std::size_t valueAt = prefixAt + prefix.size();
    const std::size_t quote = text.find('"', valueAt);
    if (quote == npos) return {};
    return std::string(text.substr(valueAt, std::min(quote - valueAt, kMaxOpeningChars)));
}

void GetOldCodes(std::string_view gameText, std::string_view codeTag, std::string_view openingTag,
                 AssignOptions options, AssignState& state, ReviewState& review, GameCodes& codes) {
    if (state.CodeTagPrefix.empty()) {
        state.CodeTagPrefix = TagPrefix(codeTag);
        state.OpeningTagPrefix = TagPrefix(openingTag);
    }
    codes.OldCode = GetTagValue(gameText, state.CodeTagPrefix);
    if (codes.OldCode.size() > kMaxCodeChars) codes.OldCode.resize(kMaxCodeChars);
    // A skip to a typed code ends at the first game whose code is not less than it (byte order, a
    // proper prefix being less).
    if (!review.SeekCode.empty() && std::string_view(codes.OldCode).compare(review.SeekCode) >= 0) {
        review.SeekCode.clear();
        review.SkipCount = 0;
    }
    if (review.SkipCount <= 1 || options.X || options.Y) {
        codes.OldOpening = GetTagValue(gameText, state.OpeningTagPrefix);
    }
}

void GetNewCodes(std::string_view lineText, bool ignoreLineCodes, GameCodes& codes) {
    codes.NewCode.clear();
    codes.NewOpening.clear();
    const std::string_view line = Content(lineText);
    const std::size_t mark = line.find('>');
    if (mark == npos) return;
    std::string rest(line.substr(mark + 1, kMaxText));
    codes.NewCode = WordAt(rest, 1);
    if (codes.NewCode.size() > kMaxCodeChars) codes.NewCode.resize(kMaxCodeChars);
    ReplaceFirst("", codes.NewCode, rest);
    if (ignoreLineCodes) {
        const std::size_t slash = codes.NewCode.find('/');
        if (slash != npos) codes.NewCode.resize(slash);
    }
    codes.NewOpening = Tidied(rest);
}

AssignOutcome AssignCodes(std::string& gameText, GameCodes& codes, AssignOptions options,
                          AssignState& state) {
    if (!options.X && !options.Y) return AssignOutcome::Unchanged;
    if (state.BadHeaders) return AssignOutcome::Stopped;
    TidyText(codes.OldCode);
    TidyText(codes.NewCode);
    if (codes.NewCode.empty()) return AssignOutcome::NoCode;

    CodeChange change;
    if (const auto failure = AssignCode(gameText, change, codes, options, state)) {
        if (*failure == AssignOutcome::BadHeaders) state.BadHeaders = true;
        return *failure;
    }
    if (options.D) {
        if (!change.work) change.work.emplace(Content(gameText));
        if (const auto failure = AssignOpening(*change.work, codes, options, state)) {
            // Headers found wanting keep a code replaced in place; a failed consistency check does not.
            if (*failure == AssignOutcome::BadHeaders) {
                state.BadHeaders = true;
            } else if (change.inPlaceAt != npos) {
                gameText.replace(change.inPlaceAt, codes.NewCode.size(), codes.OldCode);
            }
            return *failure;
        }
    }
    if (change.work && *change.work != Content(gameText)) {
        gameText = std::move(*change.work);
        return AssignOutcome::Changed;
    }
    return change.inPlaceAt != npos ? AssignOutcome::Changed : AssignOutcome::Unchanged;
}

AssignOutcome AssignCodes(Console& console, int gameNumber, std::string& gameText, GameCodes& codes,
                          AssignOptions options, AssignState& state) {
    const AssignOutcome outcome = AssignCodes(gameText, codes, options, state);
    switch (outcome) {
        case AssignOutcome::NoCode:
            console.Write("no code to assign for game #" + std::to_string(gameNumber));
            console.NewLine();
            break;
        case AssignOutcome::BadHeaders:
            ReportBadHeaders(console, state);
            break;
        case AssignOutcome::Logic5273:
            Terminate(console, "Logic 5273");
        case AssignOutcome::Logic5274:
            Terminate(console, "Logic 5274");
        case AssignOutcome::Logic5275:
            Terminate(console, "Logic 5275");
        case AssignOutcome::Logic5276:
            Terminate(console, "Logic 5276");
        case AssignOutcome::Unchanged:
        case AssignOutcome::Changed:
        case AssignOutcome::Stopped:
            break;
    }
    return outcome;
}

void ReportBadHeaders(Console& console, AssignState& state) {
    state.BadHeaders = true;
    Beep(console);
    console.NewLine();
    console.Write(" Bad PGN headers. Proof gamefile w/ VERDAN.exe");
    console.NewLine();
}

}  // namespace kelmarix
