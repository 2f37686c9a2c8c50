// TagSection.cpp
// The parser walks the copy tag by tag: "[", a name of letters, a blank, the value (quoted or not),
// then only quotes, "]" and line-end characters up to the next "[". A balance counter adds one for
// every "[" and opening quote and takes one away for every closing quote and "]"; it must be back at
// zero after every tag. A value broken over two lines is joined with a blank, and a bracketed part
// inside a value is kept with angle brackets.
#include "pgn/TagSection.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "base/MiscUnit.h"

namespace kelmarix {
namespace {

constexpr char kQuote = '"';
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kDel = '\x7f';

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Characters of a value: 0x20 to 0x7F, except the quote and both brackets.
bool IsValueChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u <= 0x7F && c != kQuote && c != '[' && c != ']';
}

// Replaces every occurrence of pattern in the zero-terminated text of the given length by the single
// character r, in place. Returns the new length.
std::size_t ReplaceEveryInPlace(char* t, std::size_t length, std::string_view pattern, char r) {
    std::size_t out = 0;
    std::size_t i = 0;
    while (i < length) {
        if (length - i >= pattern.size() && std::string_view(t + i, pattern.size()) == pattern) {
            t[out++] = r;
            i += pattern.size();
        } else {
            t[out++] = t[i++];
        }
    }
    t[out] = '\0';
    return out;
}

// Where StoreTag puts the value of each recognised name.
struct TagField {
    std::string_view name;
    std::string TagRec::*field;
    std::size_t capacity;
    bool onlyWhileEmpty;
};

constexpr std::array<TagField, 19> kTagFields = {{
    {"EVENT", &TagRec::Event, kMaxTagLongValue, false},
    {"SITE", &TagRec::Site, kMaxTagLongValue, false},
    {"DATE", &TagRec::Date, kMaxTagShortValue, false},
    {"ROUND", &TagRec::Round, kMaxTagShortValue, false},
    {"WHITE", &TagRec::White, kMaxTagPlayerValue, false},
    {"BLACK", &TagRec::Black, kMaxTagPlayerValue, false},
    {"RESULT", &TagRec::Result, kMaxTagShortValue, false},
    {"ECO", &TagRec::ECO, kMaxTagShortValue, false},
    {"NIC", &TagRec::NIC, kMaxTagShortValue, false},
    {"OPENING", &TagRec::Opening, kMaxTagLongValue, false},
    {"WHITEELO", &TagRec::WhiteElo, kMaxTagShortValue, false},
    {"BLACKELO", &TagRec::BlackElo, kMaxTagShortValue, false},
    {"WHITETITLE", &TagRec::WhiteTitle, kMaxTagShortValue, false},
    {"BLACKTITLE", &TagRec::BlackTitle, kMaxTagShortValue, false},
    {"WHITECOUNTRY", &TagRec::WhiteCountry, kMaxTagShortValue, false},
    {"BLACKCOUNTRY", &TagRec::BlackCountry, kMaxTagShortValue, false},
    {"WHITEUSCF", &TagRec::WhiteElo, kMaxTagShortValue, true},
    {"BLACKUSCF", &TagRec::BlackElo, kMaxTagShortValue, true},
    {"LONGECO", &TagRec::Opening, kMaxTagLongValue, true},
}};

// A name is recognised only as a whole word of the blank-separated name text.
bool IsTagName(std::string_view upperName) {
    if (upperName.empty()) return false;
    for (std::size_t at = kTagNames.find(upperName); at != std::string_view::npos;
         at = kTagNames.find(upperName, at + 1)) {
        const bool wordStart = at == 0 || kTagNames[at - 1] == ' ';
        const std::size_t after = at + upperName.size();
        if (wordStart && after < kTagNames.size() && kTagNames[after] == ' ') return true;
    }
    return false;
}

// One walk over the copy of the tag section.
class TagSectionParser {
  public:
    explicit TagSectionParser(TagRec& rec) : rec_(rec), t_(rec.TagText), length_(std::strlen(rec.TagText)) {}

    // False when the section is malformed.
    bool Parse() {
        length_ = ReplaceEveryInPlace(t_, length_, "\"\"", '?');
        length_ = ReplaceEveryInPlace(t_, length_, "\" \"", '?');
        if (length_ == 0 || t_[0] != '[' || t_[length_ - 1] != ']') return false;
        std::size_t i = 0;
        while (true) {
            const std::optional<std::size_t> next = ParseTag(i);
            if (!next) return false;
            if (*next >= length_) return true;
            i = *next;
        }
    }

  private:
    char At(std::size_t i) const { return i < length_ ? t_[i] : '\0'; }

    // Parses the tag whose "[" is at i; the position of the next "[" or the end of the text, or
    // nothing when the tag is malformed.
    std::optional<std::size_t> ParseTag(std::size_t i) {
        ++balance_;
        ++i;
        while (At(i) == ' ') ++i;
        if (i >= length_) return std::nullopt;

        const std::size_t nameStart = i;
        while (IsLetter(At(i))) ++i;
        const std::string name(t_ + nameStart, i - nameStart);
        if (At(i) == kCr) t_[i] = ' ';
        if (At(i) != ' ') return std::nullopt;

        while (At(i) == ' ' || At(i) == kLf || At(i) == kQuote) {
            if (At(i) == kQuote) ++balance_;
            ++i;
        }
        const char first = At(i);
        if (i >= length_ || first == kLf || first == kCr || first == '[' || first == ']') return std::nullopt;

        const std::size_t valueStart = i;
        while (IsValueChar(At(i))) ++i;
        std::size_t valueEnd = i;
        const char stop = At(i);
        if (stop == kCr || stop == kLf || stop == '[') {
            const std::optional<std::size_t> end = JoinBrokenValue(i);
            if (!end) return std::nullopt;
            valueEnd = *end;
        }
        if (valueEnd == valueStart) {
            // Only a control character or an 8-bit byte right at the start of a value leaves it empty;
            // such a character may not follow a value either, so the section is malformed.
            if (stop != kQuote && stop != ']' && stop != '\0') return std::nullopt;
            rec_.InternalFault =
                Fault{"Logic 7948 : " + std::string(t_, std::min(length_, kLogicTagTextChars))};
            return std::nullopt;
        }
        std::string value(t_ + valueStart, valueEnd - valueStart);
        TrimRightBlanks(value);
        StoreTag(rec_, name, value);

        for (i = valueEnd; i < length_ && t_[i] != '['; ++i) {
            const char c = t_[i];
            if (c == kQuote || c == ']') {
                --balance_;
            } else if (c != kCr && c != kLf && c != ' ' && c != kDel) {
                return std::nullopt;
            }
        }
        if (balance_ != 0) return std::nullopt;
        return i;
    }

    // The value stopped at a line end or a "[" at q: finds where it really ends. Lines of a broken
    // value are joined by a blank; a bracketed part becomes "<...>". The end of the value, or nothing
    // when the section is malformed.
    std::optional<std::size_t> JoinBrokenValue(std::size_t q) {
        const std::string_view text(t_, length_);
        const std::size_t close = text.find(']', q + 1);
        if (close == std::string_view::npos) return std::nullopt;
        const std::size_t quote = text.find(kQuote, q + 1);
        const std::size_t e = quote < close ? quote : close;
        if (e == q) {
            rec_.InternalFault = Fault{"Logic 6002"};
            return std::nullopt;
        }

        std::size_t from = q;
        if (t_[q] == kCr || t_[q] == kLf) {
            for (std::size_t k = q; k <= e; ++k) {
                if (t_[k] == kCr || t_[k] == kLf) t_[k] = ' ';
            }
        } else {
            if (t_[e] != ']') return std::nullopt;
            t_[q] = '<';
            t_[e] = '>';
            from = e + 1;
        }
        const std::size_t end = text.find_first_of("\"]", from);
        if (end == std::string_view::npos) return std::nullopt;
        return end;
    }

    TagRec& rec_;
    char* t_;
    std::size_t length_;
    int balance_ = 0;
};

void SetInvalid(TagRec& rec) {
    rec.TagsInvalid = 1;
}

// Every occurrence of pattern becomes r, until none is left.
void ReplaceEvery(std::string& s, std::string_view pattern, std::string_view r) {
    for (std::size_t at = s.find(pattern); at != std::string::npos; at = s.find(pattern)) {
        s.replace(at, pattern.size(), r);
    }
}

void CutTo(std::string& s, std::size_t capacity) {
    if (s.size() > capacity) s.resize(capacity);
}

void TidyEventAndSite(TagRec& rec) {
    if (rec.Site == "?") rec.Site.clear();
    if (rec.Event == "?") rec.Event.clear();
    if (rec.MergeEventIntoSite) {
        if (rec.Site.empty()) {
            rec.Site = rec.Event;
        } else if (!rec.Event.empty()) {
            rec.Site += " " + rec.Event;
            CutTo(rec.Site, kMaxTagLongValue);
        }
        rec.Event = "?";
    } else if (rec.Event.empty()) {
        rec.Event = "?";
    }
    if (rec.Site.empty()) rec.Site = "?";
}

void TidyRound(TagRec& rec) {
    std::string& round = rec.Round;
    if (round.empty()) {
        round = "?";
    } else if (round.size() == 1) {
        // A one-character round stays as it is.
    } else if (round.size() <= 6) {
        for (char c : round) {
            if (!IsDigit(c) && c != '.') SetInvalid(rec);
        }
    } else {
        SetInvalid(rec);
    }
}

void TidyPlayer(TagRec& rec, std::string& player) {
    if (player.empty()) {
        SetInvalid(rec);
    } else {
        ReplaceEvery(player, ", ", ",");
    }
}

void TidyResult(TagRec& rec) {
    std::string& result = rec.Result;
    if (result.empty() || result == "1-0" || result == "0-1" || result == "1/2-1/2" || result == "*") return;
    if (result == "1/2") {
        result = "1/2-1/2";
    } else {
        SetInvalid(rec);
    }
}

// MatchMask; a bad mask is kept as the record's fault and matches nothing.
bool Mask(TagRec& rec, std::string_view sample, std::string_view mask, std::string_view s) {
    const MaskMatch match = MatchMaskValue(sample, mask, s);
    if (match == MaskMatch::BadMask && !rec.InternalFault)
        rec.InternalFault = Fault{std::string(kBadMaskText)};
    return match == MaskMatch::Yes;
}

// A letter and two digits, optionally "/" and a line number of two digits; "A00/1" becomes "A00/01".
void TidyEco(TagRec& rec) {
    std::string& eco = rec.ECO;
    if (eco.empty()) return;
    if (eco.size() == 3 && Mask(rec, "A00", "ANN", eco)) return;
    if (eco.size() == 6 && Mask(rec, "A00/00", "ANNENN", eco)) return;
    if (eco.size() == 5 && Mask(rec, "A00/1", "ANNEN", eco)) {
        eco.insert(4, "0");
    } else if (eco == "?") {
        eco.clear();
    } else {
        SetInvalid(rec);
    }
}

bool IsFullStopDate(TagRec& rec, std::string_view date) {
    return Mask(rec, "1995.??.??", "nnnneeeeee", date) || Mask(rec, "1995.12.02", "nnnnennenn", date) ||
           Mask(rec, "1995.12.??", "nnnnenneee", date);
}

}  // namespace

void StoreTag(TagRec& rec, std::string_view name, std::string_view value) {
    std::string upper(name);
    UpperAscii(upper);
    if (!IsTagName(upper)) return;
    for (const TagField& entry : kTagFields) {
        if (entry.name != upper) continue;
        std::string& field = rec.*entry.field;
        if (entry.onlyWhileEmpty && !field.empty()) return;
        field.assign(value.substr(0, entry.capacity));
        return;
    }
}

void TidyDate(TagRec& rec) {
    if (rec.TagsInvalid) return;
    std::string& date = rec.Date;
    if (date.size() == 10) {
        // At most two rounds: after the first, the fifth character is a full stop.
        while (true) {
            if (IsFullStopDate(rec, date)) return;
            if (date[4] == '.') {
                if (!(rec.AcceptUnknownDate && date == "????.??.??")) SetInvalid(rec);
                return;
            }
            date[4] = '.';
            date[7] = '.';
        }
    }
    if (date.size() == 4) SetInvalid(rec);
}

void CheckElo(TagRec& rec, std::string& elo) {
    if (elo.size() == 3) elo.insert(0, "0");
    if (elo.size() == 4 && AllDigits(elo) && !(elo > "0000" && elo < "3000")) SetInvalid(rec);
}

void TidyTags(TagRec& rec) {
    TidyEventAndSite(rec);
    if (rec.Date.empty()) {
        rec.Date = "????.??.??";
    } else {
        TidyDate(rec);
    }
    TidyRound(rec);
    TidyPlayer(rec, rec.White);
    TidyPlayer(rec, rec.Black);
    TidyResult(rec);
    if (!rec.WhiteElo.empty()) CheckElo(rec, rec.WhiteElo);
    if (!rec.BlackElo.empty()) CheckElo(rec, rec.BlackElo);
    TidyEco(rec);
    if (rec.TagsInvalid) return;
    rec.WhiteTitle.clear();
    rec.BlackTitle.clear();
    rec.WhiteCountry.clear();
    rec.BlackCountry.clear();
}

bool ParseTagSection(TagRec& rec) {
    rec.InternalFault = Fault{};
    if (rec.TagText == nullptr) {
        SetInvalid(rec);
        return true;
    }
    TagSectionParser parser(rec);
    if (!parser.Parse()) {
        SetInvalid(rec);
        return true;
    }
    TidyTags(rec);
    return rec.TagsInvalid != 0;
}

}  // namespace kelmarix

namespace kelmarix {

bool IsAssignableTagName(std::string_view name) {
    constexpr std::string_view kReserved[] = {"Event", "Site",   "Date", "Round", "White",
                                              "Black", "Result", "FEN",  "SetUp"};
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (name.empty() || !letter(name.front())) return false;
    for (const char c : name) {
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
    }
    // The tag section is read with its names in capitals, so "RESULT" would be taken for Result.
    const auto same = [name](std::string_view reserved) {
        if (name.size() != reserved.size()) return false;
        for (std::size_t i = 0; i < name.size(); ++i) {
            if ((name[i] | 0x20) != (reserved[i] | 0x20)) return false;
        }
        return true;
    };
    for (const std::string_view reserved : kReserved) {
        if (same(reserved)) return false;
    }
    return true;
}

}  // namespace kelmarix
