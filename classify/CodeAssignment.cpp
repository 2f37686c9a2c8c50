// CodeAssignment.cpp
// Old codes from the game's tags, new codes from the matched index line, and the insertion or
// replacement of the code and opening tags in the game's text.
#include "classify/CodeAssignment.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/ByteSearch.h"
#include "base/MiscUnit.h"
#include "pgn/TagSection.h"

namespace kelmarix {

namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr char kLineEnd = '\r';
constexpr std::string_view kResultPrefix = "[Result \"";
constexpr std::string_view kTagEnd = "\"]";

// The content of a zero-terminated text: up to its first zero byte, or all of it.
std::string_view Content(std::string_view text) {
    const std::size_t zero = FindByteIn(text, '\0');
    return zero == npos ? text : text.substr(0, zero);
}

// The first occurrence of pattern in text at or after from; an empty pattern is never found.
std::size_t FindFrom(std::string_view text, std::string_view pattern, std::size_t from = 0) {
    return pattern.empty() ? npos : FindTextIn(text, pattern, from);
}

// A text given as two pieces, head then tail, neither of them copied.
class TwoPieces {
  public:
    TwoPieces(std::string_view head, std::string_view tail) : head_(head), tail_(tail) {}
    // The content of head followed by tail: up to its first zero byte (Content).
    static TwoPieces ContentOf(std::string_view head, std::string_view tail) {
        const std::size_t zero = FindByteIn(head, '\0');
        if (zero != npos) return TwoPieces(head.substr(0, zero), {});
        return TwoPieces(head, Content(tail));
    }

    std::size_t Size() const { return head_.size() + tail_.size(); }
    // The first c at or after from, or npos.
    std::size_t Find(char c, std::size_t from) const {
        if (from < head_.size()) {
            const std::size_t at = FindByteIn(head_, c, from);
            if (at != npos) return at;
            from = head_.size();
        }
        if (from - head_.size() >= tail_.size()) return npos;
        const std::size_t at = FindByteIn(tail_, c, from - head_.size());
        return at == npos ? npos : at + head_.size();
    }
    // The first occurrence of pattern at or after from, or npos; an empty pattern is never found.
    std::size_t Find(std::string_view pattern, std::size_t from = 0) const {
        if (pattern.empty()) return npos;
        if (from < head_.size()) {
            const std::size_t at = FindTextIn(head_, pattern, from);
            if (at != npos) return at;
            // Occurrences that begin in the head and end in the tail.
            const std::size_t crossFrom =
                std::max(from, head_.size() - std::min(head_.size(), pattern.size() - 1));
            for (std::size_t cross = crossFrom; cross < head_.size(); ++cross) {
                if (StartsWith(cross, pattern)) return cross;
            }
            from = head_.size();
        }
        if (from - head_.size() > tail_.size()) return npos;
        const std::size_t at = FindTextIn(tail_, pattern, from - head_.size());
        return at == npos ? npos : at + head_.size();
    }
    // Whether the characters from at (at most Size()) begin with pattern.
    bool StartsWith(std::size_t at, std::string_view pattern) const {
        if (at + pattern.size() <= head_.size()) {
            // Most places differ at once: compared a character at a time.
            const char* here = head_.data() + at;
            for (std::size_t k = 0; k < pattern.size(); ++k) {
                if (here[k] != pattern[k]) return false;
            }
            return true;
        }
        if (at > Size() || Size() - at < pattern.size()) return false;
        if (at >= head_.size()) return tail_.substr(at - head_.size()).starts_with(pattern);
        const std::size_t inHead = std::min(pattern.size(), head_.size() - at);
        return head_.substr(at, inHead) == pattern.substr(0, inHead) &&
               tail_.starts_with(pattern.substr(inHead));
    }
    // Whether the count characters from at (within Size()) are blanks and tabs only, as a value that
    // tidies to nothing.
    bool BlanksOnly(std::size_t at, std::size_t count) const {
        for (std::size_t i = at; i < at + count; ++i) {
            const char c = i < head_.size() ? head_[i] : tail_[i - head_.size()];
            if (c != ' ' && c != '\t') return false;
        }
        return true;
    }
    // The count characters from at (within Size()).
    void Copy(std::size_t at, std::size_t count, std::string& out) const {
        out.clear();
        if (at < head_.size()) {
            const std::size_t inHead = std::min(count, head_.size() - at);
            out.assign(head_.substr(at, inHead));
            count -= inHead;
            at = head_.size();
        }
        out.append(tail_.substr(at - head_.size(), count));
    }

  private:
    std::string_view head_;
    std::string_view tail_;
};

// The game's text with the edits of the assignment so far. Text() is the edited text that the steps
// search; every change is recorded as an edit of the original text, so that the front-ends can make
// the same change in their own form of the game. A change within the new characters of an earlier
// edit is merged with it into one edit. Only the text up to the end of the last change is copied (the
// head, with the changes made); the rest is read from the original, so that a long game is never
// held twice.
class EditedText {
  public:
    // places: those of the tag prefixes in original, or null.
    EditedText(std::string_view original, const TagPlaces* places) : original_(original), places_(places) {}

    TwoPieces Text() const { return TwoPieces(head_, original_.substr(headEnd_)); }
    const std::vector<TextEdit>& Edits() const { return edits_; }
    // Changes that altered the text so far.
    int Changes() const { return changes_; }

    // Replaces length characters of Text() from at by with.
    void Replace(std::size_t at, std::size_t length, std::string_view with) {
        if (with.size() == length && Text().StartsWith(at, with)) return;  // no change
        const std::size_t end = at + length;
        // The head reaches at least to the end of the change.
        if (end > head_.size()) {
            const std::size_t more = end - head_.size();
            head_.append(original_.substr(headEnd_, more));
            headEnd_ += more;
        }
        ++changes_;
        // Edits wholly before the change (ending at or before at) come first; then those it overlaps,
        // which are merged with it; then those after it.
        std::size_t first = 0;
        std::ptrdiff_t shiftBefore = 0;  // edited minus original position, before edit first
        while (first < edits_.size()) {
            const std::size_t editedAt = Shifted(edits_[first].at, shiftBefore);
            if (editedAt + edits_[first].text.size() > at || (length > 0 && editedAt >= end)) break;
            if (length == 0 && editedAt + edits_[first].text.size() == at && editedAt == at) break;
            shiftBefore += Delta(edits_[first]);
            ++first;
        }
        std::size_t last = first;
        std::ptrdiff_t inside = 0;
        std::size_t spanAt = at;
        std::size_t spanEnd = end;
        while (last < edits_.size()) {
            const std::size_t editedAt = Shifted(edits_[last].at, shiftBefore + inside);
            const std::size_t editedEnd = editedAt + edits_[last].text.size();
            const bool overlaps =
                length > 0 ? editedAt < end && at < editedEnd : editedAt < at && at < editedEnd;
            if (!overlaps) break;
            spanAt = std::min(spanAt, editedAt);
            spanEnd = std::max(spanEnd, editedEnd);
            inside += Delta(edits_[last]);
            ++last;
        }
        TextEdit edit;
        edit.at = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(spanAt) - shiftBefore);
        edit.length = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(spanEnd - spanAt) - inside);
        head_.replace(at, length, with);
        edit.text = head_.substr(spanAt, spanEnd - spanAt + with.size() - length);
        const auto from = edits_.begin() + static_cast<std::ptrdiff_t>(first);
        const auto at_ = edits_.erase(from, from + static_cast<std::ptrdiff_t>(last - first));
        // An edit merged with another may give back the text it replaced.
        if (original_.substr(edit.at, edit.length) != edit.text) edits_.insert(at_, std::move(edit));
    }
    void Insert(std::size_t at, std::string_view text) { Replace(at, 0, text); }

    // The first occurrence of the code (opening) tag prefix in Text(): while nothing is changed, the
    // place given for the original, if one was.
    std::size_t CodeTagAt(const AssignState& state) const {
        return changes_ == 0 && places_ != nullptr ? places_->Code : Text().Find(state.CodeTagPrefix);
    }
    std::size_t OpeningTagAt(const AssignState& state) const {
        return changes_ == 0 && places_ != nullptr ? places_->Opening : Text().Find(state.OpeningTagPrefix);
    }

    // The values of the code and opening tags in the edited text, as GetTagValue reads them, into
    // the edits' CodeValue and OpeningValue.
    void TagValues(const AssignState& state, TagEdits& edits) const {
        const std::string_view prefixes[] = {state.CodeTagPrefix, state.OpeningTagPrefix};
        std::string values[2];
        GetTagValues(head_, original_.substr(headEnd_), prefixes, values);
        edits.CodeValue = std::move(values[0]);
        edits.OpeningValue = std::move(values[1]);
    }

    std::vector<TextEdit> TakeEdits() { return std::move(edits_); }

  private:
    static std::ptrdiff_t Delta(const TextEdit& e) {
        return static_cast<std::ptrdiff_t>(e.text.size()) - static_cast<std::ptrdiff_t>(e.length);
    }
    static std::size_t Shifted(std::size_t at, std::ptrdiff_t shift) {
        return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(at) + shift);
    }

    std::string_view original_;
    const TagPlaces* places_;
    std::string head_;         // the edited text up to the end of the last change
    std::size_t headEnd_ = 0;  // where the rest of the original begins
    int changes_ = 0;
    std::vector<TextEdit> edits_;  // in the order of their positions, apart from one another
};

// Replaces the first occurrence of oldValue after the prefix at prefixAt; a value that no longer
// occurs there is simply not replaced.
void ReplaceValueAfter(EditedText& text, std::size_t prefixAt, std::string_view prefix,
                       std::string_view oldValue, std::string_view newValue) {
    const std::size_t at = text.Text().Find(oldValue, prefixAt + prefix.size());
    if (at != npos) text.Replace(at, oldValue.size(), newValue);
}

enum class Fill { Filled, NotEmpty, NoClosingQuote };

// A tag whose prefix stands at prefixAt and whose value is empty (or blanks only) gets newValue in
// place, so that the game never carries two tags of one name.
Fill FillEmptyValue(EditedText& text, std::size_t prefixAt, std::string_view prefix,
                    std::string_view newValue) {
    const std::size_t valueAt = prefixAt + prefix.size();
    const std::size_t quote = text.Text().Find('"', valueAt);
    if (quote == npos) return Fill::NoClosingQuote;
    if (!text.Text().BlanksOnly(valueAt, quote - valueAt)) return Fill::NotEmpty;
    text.Replace(valueAt, quote - valueAt, newValue);
    return Fill::Filled;
}

// Inserts the tag line prefix + value + quote and bracket, with its line end, after the line end at
// lineEnd: the new tag becomes the line after the one that lineEnd closes.
void InsertTagLine(EditedText& text, std::size_t lineEnd, std::string_view prefix, std::string_view value) {
    std::string line;
    line.reserve(prefix.size() + value.size() + kTagEnd.size() + 1);
    line.append(prefix).append(value).append(kTagEnd).push_back(kLineEnd);
    text.Insert(lineEnd + 1, line);
}

// The line end after the last tag line of the text (AssignState::AfterLastTag), or npos when the text
// does not begin with a tag line or its last tag line ends the text.
std::size_t LastTagLineEnd(const TwoPieces& text) {
    std::size_t lineEnd = npos;
    for (std::size_t at = 0; at < text.Size() && text.StartsWith(at, "[");) {
        lineEnd = text.Find(kLineEnd, at);
        if (lineEnd == npos) break;
        at = lineEnd + 1;
    }
    return lineEnd;
}

// A game without a code value: fills an empty code tag, or inserts the code tag as the line after the
// Result tag line (or, with AfterLastTag, after the last tag line of a game without one). False when
// the headers cannot take it: no Result tag, or no line end after it (the Result tag line is the last
// of the text), when no line can follow it.
bool AddCodeTag(EditedText& text, std::string_view newCode, const AssignState& state) {
    const std::size_t tagAt = text.CodeTagAt(state);
    if (tagAt != npos) {
        // A value that is not empty after all (codes read from another text) is left as it is.
        return FillEmptyValue(text, tagAt, state.CodeTagPrefix, newCode) != Fill::NoClosingQuote;
    }
    const std::size_t resultAt = text.Text().Find(kResultPrefix);
    if (resultAt == npos && !state.AfterLastTag) return false;
    const std::size_t lineEnd =
        resultAt == npos ? LastTagLineEnd(text.Text()) : text.Text().Find(kLineEnd, resultAt);
    if (lineEnd == npos) return false;
    InsertTagLine(text, lineEnd, state.CodeTagPrefix, newCode);
    return true;
}

// A game without an opening value: fills an empty opening tag, or inserts the opening tag as the line
// after the code tag line.
std::optional<AssignOutcome> AddOpeningTag(EditedText& text, std::string_view newOpening,
                                           const AssignState& state) {
    const std::size_t tagAt = text.OpeningTagAt(state);
    if (tagAt != npos) {
        if (FillEmptyValue(text, tagAt, state.OpeningTagPrefix, newOpening) == Fill::NoClosingQuote) {
            return AssignOutcome::BadHeaders;
        }
        return std::nullopt;
    }
    const std::size_t codeAt = text.CodeTagAt(state);
    if (codeAt == npos) return AssignOutcome::Logic5275;
    const std::size_t lineEnd = text.Text().Find(kLineEnd, codeAt);
    if (lineEnd == npos) return AssignOutcome::BadHeaders;
    InsertTagLine(text, lineEnd, state.OpeningTagPrefix, newOpening);
    return std::nullopt;
}

// How the code step went: whether it changed the code in place (a code of the same length, kept even
// when the opening step finds the headers wanting) and whether it worked on a copy of the text that
// replaces the game's text when the assignment is done.
struct CodeStep {
    bool inPlace = false;
    bool onCopy = false;
};

// True when the opening step will look for the opening tag again (D) and replacing the length
// characters from position at would take part of its prefix away: a code value without its closing
// quote runs on into the opening tag, and the headers cannot take the new code.
bool CutsIntoOpeningTag(const EditedText& text, std::size_t at, std::size_t length, AssignOptions options,
                        const AssignState& state) {
    if (!options.D || at == npos) return false;
    const std::size_t openingAt = text.OpeningTagAt(state);
    return openingAt != npos && openingAt < at + length && at < openingAt + state.OpeningTagPrefix.size();
}

// The code tag: replaced in place when Y finds a code of the same length that differs, replaced or
// added when the length differs. Reports a failure, or nothing.
std::optional<AssignOutcome> AssignCode(EditedText& text, CodeStep& step, const GameCodes& codes,
                                        AssignOptions options, const AssignState& state) {
    const std::string_view prefix = state.CodeTagPrefix;
    if (codes.NewCode.size() == codes.OldCode.size()) {
        if (codes.NewCode == codes.OldCode || !options.Y) return std::nullopt;
        const std::size_t tagAt = text.CodeTagAt(state);
        if (tagAt == npos) return AssignOutcome::Logic5273;
        const std::size_t at = text.Text().Find(std::string_view(codes.OldCode), tagAt + prefix.size());
        if (CutsIntoOpeningTag(text, at, codes.OldCode.size(), options, state)) {
            return AssignOutcome::BadHeaders;
        }
        if (at != npos) {
            text.Replace(at, codes.OldCode.size(), codes.NewCode);
            step.inPlace = true;
        }
    } else if (codes.OldCode.empty()) {
        step.onCopy = true;
        if (!AddCodeTag(text, codes.NewCode, state)) return AssignOutcome::BadHeaders;
    } else if (options.Y) {
        step.onCopy = true;
        const std::size_t tagAt = text.CodeTagAt(state);
        if (tagAt == npos) return AssignOutcome::Logic5274;
        const std::size_t at = text.Text().Find(std::string_view(codes.OldCode), tagAt + prefix.size());
        if (CutsIntoOpeningTag(text, at, codes.OldCode.size(), options, state)) {
            return AssignOutcome::BadHeaders;
        }
        if (at != npos) text.Replace(at, codes.OldCode.size(), codes.NewCode);
    }
    return std::nullopt;
}

// The opening tag: added when the game has no opening value, replaced by Y.
std::optional<AssignOutcome> AssignOpening(EditedText& text, const GameCodes& codes, AssignOptions options,
                                           const AssignState& state) {
    if (codes.OldOpening.empty()) return AddOpeningTag(text, codes.NewOpening, state);
    if (!options.Y) return std::nullopt;
    const std::size_t tagAt = text.OpeningTagAt(state);
    if (tagAt == npos) return AssignOutcome::Logic5276;
    ReplaceValueAfter(text, tagAt, state.OpeningTagPrefix, codes.OldOpening, codes.NewOpening);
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
    const std::size_t quote = FindByteIn(text, '"', valueAt);
    if (quote == npos) return {};
    return std::string(text.substr(valueAt, std::min(quote - valueAt, kMaxOpeningChars)));
}

namespace {

// True when the old code read from codeValue ends a skip to a typed code: the first game whose code
// is not less than it (byte order, a proper prefix being less).
bool OldCodeEndsSeek(std::string_view codeValue, const ReviewState& review) {
    return !review.SeekCode.empty() && codeValue.substr(0, kMaxCodeChars).compare(review.SeekCode) >= 0;
}

}  // namespace

void GetOldCodes(std::string_view codeValue, std::string_view openingValue, AssignOptions options,
                 ReviewState& review, GameCodes& codes) {
    codes.OldCode.assign(codeValue.substr(0, kMaxCodeChars));
    if (OldCodeEndsSeek(codes.OldCode, review)) {
        review.SeekCode.clear();
        review.SkipCount = 0;
    }
    if (review.SkipCount <= 1 || options.X || options.Y) codes.OldOpening.assign(openingValue);
}

namespace {

// Takes the prefixes of group[0, wanted) that text has at place out of the group, noting place as
// where each is found.
void TakePrefixesAt(const TwoPieces& text, std::size_t place, std::span<const std::string_view> prefixes,
                    std::size_t* group, std::size_t& wanted, std::size_t* foundAt) {
    for (std::size_t g = 0; g < wanted;) {
        const std::size_t i = group[g];
        if (text.StartsWith(place, prefixes[i])) {
            foundAt[i] = place;
            group[g] = group[--wanted];
        } else {
            ++g;
        }
    }
}

// GetTagValues by walks over the places of each first character: for any prefixes.
// places, when not null, takes the place of each prefix's first occurrence.
void GetTagValuesByWalks(std::string_view head, std::string_view tail,
                         std::span<const std::string_view> prefixes, std::span<std::string> values,
                         std::size_t* places) {
    const TwoPieces text = TwoPieces::ContentOf(head, tail);
    constexpr std::size_t kInline = 8;
    std::size_t foundAtInline[kInline];
    std::uint8_t walkedInline[kInline];
    std::size_t groupInline[kInline];
    std::vector<std::size_t> foundAtMore;
    std::vector<std::uint8_t> walkedMore;
    std::vector<std::size_t> groupMore;
    std::size_t* foundAt = foundAtInline;
    std::uint8_t* walked = walkedInline;
    std::size_t* group = groupInline;
    if (prefixes.size() > kInline) {
        foundAtMore.resize(prefixes.size());
        walkedMore.resize(prefixes.size());
        groupMore.resize(prefixes.size());
        foundAt = foundAtMore.data();
        walked = walkedMore.data();
        group = groupMore.data();
    }
    std::fill(foundAt, foundAt + prefixes.size(), npos);
    std::fill(walked, walked + prefixes.size(), std::uint8_t{0});
    // The first occurrences of all the prefixes that begin with one character are found in one walk
    // over the places of that character (one walk in all for tag prefixes). An empty prefix is never
    // found.
    for (std::size_t lead = 0; lead < prefixes.size(); ++lead) {
        if (walked[lead] || prefixes[lead].empty()) continue;
        const char first = prefixes[lead].front();
        // The prefixes of the walk still wanted are group[0, wanted).
        std::size_t wanted = 0;
        for (std::size_t i = lead; i < prefixes.size(); ++i) {
            if (!walked[i] && !prefixes[i].empty() && prefixes[i].front() == first) {
                walked[i] = 1;
                group[wanted++] = i;
            }
        }
        for (std::size_t at = text.Find(first, 0); wanted > 0 && at != npos; at = text.Find(first, at + 1)) {
            TakePrefixesAt(text, at, prefixes, group, wanted, foundAt);
        }
    }
    if (places != nullptr) std::copy(foundAt, foundAt + prefixes.size(), places);
    for (std::size_t i = 0; i < prefixes.size(); ++i) {
        values[i].clear();
        if (foundAt[i] == npos) continue;
        const std::size_t valueAt = foundAt[i] + prefixes[i].size();
        const std::size_t quote = text.Find('"', valueAt);
        if (quote == npos) continue;
        text.Copy(valueAt, std::min(quote - valueAt, kMaxOpeningChars), values[i]);
    }
}

constexpr std::size_t kQuickPrefixes = 8;

// Whether the quick search serves the prefixes: at most kQuickPrefixes of them, each empty or a tag
// prefix ("[" first, no zero byte).
bool QuickPrefixes(std::span<const std::string_view> prefixes) {
    if (prefixes.size() > kQuickPrefixes) return false;
    for (const std::string_view prefix : prefixes) {
        if (!prefix.empty() && (prefix.front() != '[' || prefix.find('\0') != npos)) return false;
    }
    return true;
}

// The first occurrences of the prefixes (QuickPrefixes) in the content of head followed by tail, in
// one pass over its "[" bytes, 16 bytes at a time, which ends at the content's end (its first zero
// byte) or once every prefix is found. A prefix holds no zero byte, so one that matches at a place
// lies wholly within the content.
void FindTagPrefixes(const TwoPieces& text, std::string_view head, std::string_view tail,
                     std::span<const std::string_view> prefixes, std::size_t* foundAt) {
    std::size_t wanted = 0;
    std::size_t group[kQuickPrefixes];
    for (std::size_t i = 0; i < prefixes.size(); ++i) {
        foundAt[i] = npos;
        if (!prefixes[i].empty()) group[wanted++] = i;
    }
    const std::string_view pieces[] = {head, tail};
    std::size_t base = 0;
    for (const std::string_view piece : pieces) {
        const char* const data = piece.data();
        bool ended = false;
        for (std::size_t at = 0; at < piece.size() && wanted > 0 && !ended; at += 16) {
            unsigned brackets = 0;
            unsigned zeros = 0;
            const std::size_t count = std::min<std::size_t>(16, piece.size() - at);
#if defined(__SSE2__)
            if (count == 16) {
                const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
                brackets =
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('['))));
                zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_setzero_si128())));
            } else
#endif
            {
                for (std::size_t k = 0; k < count; ++k) {
                    brackets |= unsigned{data[at + k] == '['} << k;
                    zeros |= unsigned{data[at + k] == '\0'} << k;
                }
            }
            if (zeros != 0) {
                // Nothing after the content's end counts.
                brackets &= (zeros & (0u - zeros)) - 1;
                ended = true;
            }
            for (; brackets != 0 && wanted > 0; brackets &= brackets - 1) {
                const std::size_t place = base + at + static_cast<std::size_t>(std::countr_zero(brackets));
                TakePrefixesAt(text, place, prefixes, group, wanted, foundAt);
            }
        }
        if (ended || wanted == 0) return;
        base += piece.size();
    }
}

// GetTagValues, with the places of the prefixes into places when it is not null.
void ReadTagValues(std::string_view head, std::string_view tail, std::span<const std::string_view> prefixes,
                   std::span<std::string> values, std::size_t* places) {
    if (!QuickPrefixes(prefixes)) {
        GetTagValuesByWalks(head, tail, prefixes, values, places);
        return;
    }
    // The searches stop at the content's end by themselves: the text is never cut.
    const TwoPieces text(head, tail);
    std::size_t foundAt[kQuickPrefixes];
    FindTagPrefixes(text, head, tail, prefixes, foundAt);
    if (places != nullptr) std::copy(foundAt, foundAt + prefixes.size(), places);
    // The closing quote of a value: the first quote from at, unless the content ends before it.
    const auto closingQuote = [&](std::size_t at) {
        if (at < head.size()) {
            const char* const end = head.data() + head.size();
            const char* const found = FindEitherByte(head.data() + at, end, '"', '\0');
            if (found != end) return *found == '"' ? static_cast<std::size_t>(found - head.data()) : npos;
            at = head.size();
        }
        const std::size_t inTail = at - head.size();
        if (inTail >= tail.size()) return npos;
        const char* const end = tail.data() + tail.size();
        const char* const found = FindEitherByte(tail.data() + inTail, end, '"', '\0');
        if (found == end || *found != '"') return npos;
        return head.size() + static_cast<std::size_t>(found - tail.data());
    };
    for (std::size_t i = 0; i < prefixes.size(); ++i) {
        values[i].clear();
        if (foundAt[i] == npos) continue;
        const std::size_t valueAt = foundAt[i] + prefixes[i].size();
        const std::size_t quote = closingQuote(valueAt);
        if (quote == npos) continue;
        text.Copy(valueAt, std::min(quote - valueAt, kMaxOpeningChars), values[i]);
    }
}

}  // namespace

void GetTagValues(std::string_view head, std::string_view tail, std::span<const std::string_view> prefixes,
                  std::span<std::string> values) {
    ReadTagValues(head, tail, prefixes, values, nullptr);
}

void GetTagValues(std::string_view head, std::string_view tail, std::span<const std::string_view> prefixes,
                  std::span<std::string> values, std::span<std::size_t> places) {
    ReadTagValues(head, tail, prefixes, values, places.data());
}

void GetTagValues(std::string_view gameText, std::span<const std::string_view> prefixes,
                  std::span<std::string> values) {
    GetTagValues(gameText, {}, prefixes, values);
}

void GetOldCodes(std::string_view gameText, std::string_view codeTag, std::string_view openingTag,
                 AssignOptions options, AssignState& state, ReviewState& review, GameCodes& codes) {
    if (state.CodeTagPrefix.empty()) {
        state.CodeTagPrefix = TagPrefix(codeTag);
        state.OpeningTagPrefix = TagPrefix(openingTag);
    }
    const std::string codeValue = GetTagValue(gameText, state.CodeTagPrefix);
    // The opening tag is read only where it is kept.
    const bool readsOpening =
        OldCodeEndsSeek(codeValue, review) || review.SkipCount <= 1 || options.X || options.Y;
    GetOldCodes(codeValue, readsOpening ? GetTagValue(gameText, state.OpeningTagPrefix) : std::string(),
                options, review, codes);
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

AssignOutcome AssignCodes(std::string_view gameText, GameCodes& codes, AssignOptions options,
                          AssignState& state, TagEdits& edits, const TagPlaces* places) {
    edits = TagEdits{};
    if (!options.X && !options.Y) return AssignOutcome::Unchanged;
    if (state.BadHeaders) return AssignOutcome::Stopped;
    TidyText(codes.OldCode);
    TidyText(codes.NewCode);
    if (codes.NewCode.empty()) return AssignOutcome::NoCode;

    const std::string_view content = Content(gameText);
    EditedText text(content, places);
    CodeStep step;
    if (const auto failure = AssignCode(text, step, codes, options, state)) {
        if (*failure == AssignOutcome::BadHeaders) state.BadHeaders = true;
        return *failure;
    }
    if (options.D) {
        const std::vector<TextEdit> afterCode = text.Edits();
        const int changesAfterCode = text.Changes();
        if (const auto failure = AssignOpening(text, codes, options, state)) {
            // Headers found wanting keep a code replaced in place; a failed consistency check does not.
            if (*failure == AssignOutcome::BadHeaders) {
                state.BadHeaders = true;
                if (step.inPlace) {
                    edits.Edits = afterCode;
                    text.TagValues(state, edits);
                }
            }
            return *failure;
        }
        // The opening step works on a copy of the text as the code step left it.
        if (text.Changes() != changesAfterCode) step.onCopy = true;
    }
    if (text.Edits().empty()) return AssignOutcome::Unchanged;
    edits.DropsTail = step.onCopy;
    text.TagValues(state, edits);
    edits.Edits = text.TakeEdits();
    return AssignOutcome::Changed;
}

AssignOutcome AssignCodes(std::string& gameText, GameCodes& codes, AssignOptions options,
                          AssignState& state) {
    TagEdits edits;
    const AssignOutcome outcome = AssignCodes(gameText, codes, options, state, edits);
    ApplyTagEdits(edits, gameText);
    return outcome;
}

void ApplyTagEdits(const TagEdits& edits, std::string& gameText) {
    if (edits.Edits.empty()) return;
    if (edits.DropsTail) gameText.resize(Content(gameText).size());
    // From the last edit back, so that the positions of the earlier ones still hold.
    for (auto edit = edits.Edits.rbegin(); edit != edits.Edits.rend(); ++edit) {
        gameText.replace(edit->at, edit->length, edit->text);
    }
}

std::string_view AssignFaultText(AssignOutcome outcome) {
    switch (outcome) {
        case AssignOutcome::Logic5273:
            return "Logic 5273";
        case AssignOutcome::Logic5274:
            return "Logic 5274";
        case AssignOutcome::Logic5275:
            return "Logic 5275";
        case AssignOutcome::Logic5276:
            return "Logic 5276";
        default:
            return {};
    }
}

}  // namespace kelmarix
