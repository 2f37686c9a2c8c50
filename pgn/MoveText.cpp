// MoveText.cpp
// Every filtering step works in place on one zero-terminated buffer: the caller's work buffer, or a
// private copy when the caller attached none. Without a text-changing option the text is read where
// it stands. The steps run in a fixed order: cut or terminator, carriage returns, annotations, move
// numbers, then the replay.
#include "pgn/MoveText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "base/MiscUnit.h"
#include "chess/San.h"

namespace kelmarix {
namespace {

void ParseOptions(ReplayRec& rec) {
    if (rec.OptionText.empty()) return;
    const auto has = [&rec](std::string_view letters) {
        return rec.OptionText.find(letters) != std::string::npos;
    };
    if (has("Trm")) rec.Trm = 1;
    if (has("Car")) rec.Car = 1;
    if (has("Ann")) rec.Ann = 1;
    if (has("Num")) rec.Num = 1;
    if (has("Hsh")) rec.Hsh = 1;
    if (has("Brd")) rec.Brd = 1;
    rec.OptionText.clear();
}

// Removes the game terminator: the text ends at the last blank found scanning back from three
// characters before its end. A terminator shorter than three characters takes the last move along.
bool CutTerminator(char* s, int& len) {
    for (int i = len - 3; i >= 1; --i) {
        if (s[i] == ' ') {
            s[i] = '\0';
            len = i;
            return true;
        }
    }
    return false;
}

void BlankCarriageReturns(char* s, int len) {
    std::replace(s, s + len, '\r', ' ');
}

// Blanks comments, variations and numeric annotation glyphs. The depth is signed: an unmatched closing
// bracket lowers it below zero, and text is blanked only while it is above zero. A "$" outside
// brackets blanks itself and everything up to the next blank.
bool HasAnnotationMarker(std::string_view text) {
    for (char marker : {'{', '(', '$', '['}) {
        if (std::memchr(text.data(), marker, text.size()) != nullptr) return true;
    }
    return false;
}

// The pass itself, for a text known to hold a marker.
int BlankMarkedAnnotations(char* s, int len) {
    int depth = 0;
    bool inNag = false;
    for (int i = 0; i < len; ++i) {
        if (inNag) {
            if (s[i] == ' ') {
                inNag = false;
            } else {
                s[i] = ' ';
            }
        }
        const char c = s[i];
        if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            --depth;
            s[i] = ' ';
        }
        if (depth > 0) {
            s[i] = ' ';
        } else if (s[i] == '$') {
            s[i] = ' ';
            inNag = true;
        }
    }
    return TidyZText(s, len);
}

int BlankAnnotations(char* s, int len) {
    return HasAnnotationMarker(std::string_view(s, len)) ? BlankMarkedAnnotations(s, len) : len;
}

// Removes move numbers: the first character (the first digit of move 1), every full stop, and every
// digit that follows a blank or full stop. A "0" followed by "-0" is the start of a castling written
// with zeros and stays, since a move number is never followed by "-". An unnumbered text keeps its
// first character and is read as if a blank stood before it.
int RemoveMoveNumbers(char* s, int len, bool unnumbered) {
    if (len == 0) return 0;
    if (!unnumbered) s[0] = ' ';
    bool afterSeparator = unnumbered;
    for (int i = 0; i < len; ++i) {
        if (s[i] == '.') s[i] = ' ';
        const char c = s[i];
        if (c == ' ') {
            afterSeparator = true;
        } else if (afterSeparator && IsDigit(c)) {
            const bool castlingZero = c == '0' && i + 2 < len && s[i + 1] == '-' && s[i + 2] == '0';
            if (castlingZero) {
                afterSeparator = false;
            } else {
                s[i] = ' ';
            }
        } else {
            afterSeparator = false;
        }
    }
    return TidyZText(s, len);
}

void SetBadMove(ReplayRec& rec, int16_t ply, std::string_view token) {
    const MoveNumber move = PlyToMoveNumber(ply);
    std::string error = "Bad move: (";
    error += std::to_string(move.number);
    error += move.side == kWhite ? "." : "...";
    error += token;
    error += ')';
    if (error.size() > kMaxText) error.resize(kMaxText);
    rec.ErrorText = std::move(error);
}

// The chess core that a replay plays and reads the positions with: the program's, or the reference.
struct FastCore {
    static constexpr bool kPrefixOnly = true;  // filters only as far as it reads
    static bool Play(Board& board, std::string_view token) { return PlaySanMove(board, token).played; }
    static PositionHash Hash(const Board& board) { return HashPosition(board); }
    static void Snapshot(const Board& board, BoardSnapshot& destination) {
        TakeSnapshot(board, true, destination);
    }
};
struct ReferenceCore {
    static constexpr bool kPrefixOnly = false;
    static bool Play(Board& board, std::string_view token) {
        return reference::PlaySanMove(board, token).played;
    }
    static PositionHash Hash(const Board& board) { return reference::HashPosition(board); }
    static void Snapshot(const Board& board, BoardSnapshot& destination) {
        reference::TakeSnapshot(board, true, destination);
    }
};

// Plays tokens one after another from the initial position, storing the per-ply outputs.
template <class Core>
class TokenPlayer {
  public:
    TokenPlayer(Board& board, ReplayRec& rec)
        : board_(board),
          rec_(rec),
          hashes_(rec.Hsh ? rec.HashTable : nullptr),
          snapshots_(rec.Brd ? rec.SnapshotTable : nullptr),
          limit_(rec.PlyLimit) {
        board.ResetToStart();
    }

    // Plays the next token; false with ErrorText set when it does not play.
    bool Play(std::string_view token) {
        if (token.size() > kMaxText) token = token.substr(0, kMaxText);
        ++ply_;
        if (!Core::Play(board_, token)) {
            SetBadMove(rec_, ply_, token);
            return false;
        }
        if (ply_ <= limit_) {
            if (hashes_ != nullptr) hashes_[ply_ - 1] = Core::Hash(board_);
            if (snapshots_ != nullptr) Core::Snapshot(board_, snapshots_[ply_ - 1]);
        }
        return true;
    }
    int16_t Plies() const { return ply_; }
    bool Full() const { return ply_ >= limit_; }
    // Records the plies played and the final read-outs; true.
    bool Finish() {
        rec_.PliesPlayed = ply_;
        if (rec_.Hsh && rec_.HashTable == nullptr) rec_.FinalHash = Core::Hash(board_);
        if (rec_.Brd && rec_.SnapshotTable == nullptr) Core::Snapshot(board_, rec_.FinalSnapshot);
        return true;
    }

  private:
    Board& board_;
    ReplayRec& rec_;
    // The per-ply outputs that the options ask for, and the ply limit.
    PositionHash* const hashes_;
    BoardSnapshot* const snapshots_;
    const int16_t limit_;
    int16_t ply_ = 0;
};

// Plays the blank-separated tokens of text from the initial position, storing the per-ply outputs.
// At least one token is played, an empty one for an empty text.
template <class Core>
bool Replay(Board& board, std::string_view text, ReplayRec& rec) {
    TokenPlayer<Core> player(board, rec);
    std::size_t pos = 0;
    do {
        std::size_t end = text.find(' ', pos);
        if (end == std::string_view::npos) end = text.size();
        if (!player.Play(text.substr(pos, end - pos))) return false;
        pos = end + 1;
    } while (pos < text.size() && !player.Full());
    return player.Finish();
}

// Runs the text-changing steps on the zero-terminated buffer s of length len; false with "No moves"
// when Trm finds no terminator to cut.
bool Filter(char* s, int& len, ReplayRec& rec) {
    if (rec.MoveTextLength > 0) {
        if (rec.MoveTextLength < len) {
            len = rec.MoveTextLength;
            s[len] = '\0';
        }
    } else if (rec.Trm && !CutTerminator(s, len)) {
        rec.ErrorText = "No moves";
        return false;
    }
    if (rec.Car) BlankCarriageReturns(s, len);
    if (rec.Ann) len = BlankAnnotations(s, len);
    if (rec.Num) len = RemoveMoveNumbers(s, len, rec.Unnumbered);
    return true;
}

// Runs the text-changing steps, then the replay.
template <class Core>
bool FilterAndReplay(Board& board, char* s, int len, ReplayRec& rec) {
    if (!Filter(s, len, rec)) return false;
    return Replay<Core>(board, std::string_view(s, len), rec);
}

// The tokens of a text without annotation markers, on which the annotation step does nothing, read in
// one pass with Car (when asked for) and Num: a character is blank when BlankCarriageReturns or
// RemoveMoveNumbers blanks it, and a token of the filtered text is a run of characters that are not,
// so each token is handed to visit where it stands in text as soon as its end is seen; the pass
// stops when visit returns false. The tokens are those of the filtered text, which the pass never
// writes.
//
// Num blanks a digit only when it follows a blank separator (a blank or full stop, not a tab) and
// does not start "0-0"; the character after a character that stays is never such a digit, so within
// a token only separators and tabs end it.
template <class Visit>
void ForEachPlainToken(const char* text, int len, bool car, bool unnumbered, Visit&& visit) {
    enum : uint8_t { kSeparator = 1, kTab = 2, kDigit = 4 };
    // The kinds with carriage returns read as separators (Car), and as ordinary characters.
    const auto build = [](bool returns) {
        std::array<uint8_t, 256> kinds{};
        kinds[' '] = kinds['.'] = kSeparator;
        kinds['\t'] = kTab;
        if (returns) kinds['\r'] = kSeparator;
        for (char d = '0'; d <= '9'; ++d) kinds[static_cast<unsigned char>(d)] = kDigit;
        return kinds;
    };
    static constexpr std::array<uint8_t, 256> kWithCar = build(true), kWithoutCar = build(false);
    const std::array<uint8_t, 256>& kinds = car ? kWithCar : kWithoutCar;
    const auto kindAt = [&](int i) { return kinds[static_cast<unsigned char>(text[i])]; };

    int i = unnumbered ? 0 : 1;  // the first character is blanked, unless the text begins with a move
    bool afterSeparator = true;  // whether the last blank was a separator
    for (;;) {
        // Blanks up to the next token.
        for (; i < len; ++i) {
            const uint8_t kind = kindAt(i);
            if (kind == kSeparator) {
                afterSeparator = true;
            } else if (kind == kTab) {
                afterSeparator = false;
            } else if (kind != kDigit || !afterSeparator ||
                       (text[i] == '0' && i + 2 < len && text[i + 1] == '-' && text[i + 2] == '0')) {
                break;
            }
        }
        if (i >= len) return;
        const int start = i;
        for (++i; i < len && (kindAt(i) & (kSeparator | kTab)) == 0;) ++i;
        if (!visit(std::string_view(text + start, static_cast<std::size_t>(i - start)))) return;
    }
}

// The replay of a text without annotation markers, each token played where it stands
// (ForEachPlainToken): the tokens and their plays are those of Replay on the filtered text, at least
// one token (an empty one for a text without any), and no more once PlyLimit plies are played.
template <class Core>
bool ReplayPlainText(Board& board, const char* text, int len, bool car, ReplayRec& rec) {
    TokenPlayer<Core> player(board, rec);
    bool played = true;
    ForEachPlainToken(text, len, car, rec.Unnumbered, [&](std::string_view token) {
        played = player.Play(token);
        return played && !player.Full();
    });
    if (!played) return false;
    if (player.Plies() == 0 && !player.Play(std::string_view())) return false;
    return player.Finish();
}

// The cut step of Filter on text of length len without changing it: the length of the cut text, or
// -1 with "No moves" when Trm finds no terminator to cut.
int CutLength(std::string_view text, int len, ReplayRec& rec) {
    if (rec.MoveTextLength > 0) return std::min<int>(rec.MoveTextLength, len);
    if (!rec.Trm) return len;
    for (int i = len - 3; i >= 1; --i) {
        if (text[i] == ' ') return i;
    }
    rec.ErrorText = "No moves";
    return -1;
}

// Whether c opens or closes a comment, a variation or a bracketed annotation.
bool IsBracket(char c) {
    return c == '(' || c == '[' || c == '{' || c == ')' || c == ']' || c == '}';
}

// Car (when asked for), Ann and Num with their tidying in one pass from text into out, for a text that
// holds annotation markers: the text that BlankCarriageReturns, BlankMarkedAnnotations and then
// RemoveMoveNumbers make of it, or its first tokenLimit tokens, when it has more (out then ends before
// the blank after them). Each step keeps the state of its own pass; Num looks two characters ahead
// in what the annotation step gives, so that step runs two characters before it. Nothing of the size
// of text is held, and the pass stops at the last token wanted, so that the comments of a long game
// are not read beyond the plies replayed. out has room for text.size() characters (the filtered text
// is never longer); returns the length written.
std::size_t FilterAnnotatedText(std::string_view text, bool car, bool unnumbered, int tokenLimit, char* out) {
    std::size_t written = 0;
    // Ann: the bracket depth and whether a glyph is being blanked; its tidying.
    int depth = 0;
    bool inNag = false;
    bool annWritten = false;
    bool annBlank = false;
    // Num: its input so far (the index of the next character), the last three characters not yet
    // done, whether the last character was a separator; its tidying and the blanks written.
    std::size_t numAt = 0;
    // The three characters in three variables rather than an array, so that they stay in registers.
    char ahead0 = 0;
    char ahead1 = 0;
    char ahead2 = 0;
    int held = 0;
    bool afterSeparator = unnumbered;
    bool numBlank = false;
    int blanks = 0;
    bool full = false;
    // Num's pass over character c at index at, seeing the next two (when the text has them).
    const auto number = [&](char c, std::size_t at, bool twoMore, char next, char afterNext) {
        if (full) return;  // a character after the last token wanted, seen in the same step
        if (at == 0 && !unnumbered) c = ' ';
        if (c == '.') c = ' ';
        if (c == ' ') {
            afterSeparator = true;
        } else if (afterSeparator && IsDigit(c)) {
            const bool castlingZero = c == '0' && twoMore && next == '-' && afterNext == '0';
            if (castlingZero) {
                afterSeparator = false;
            } else {
                c = ' ';
            }
        } else {
            afterSeparator = false;
        }
        if (c == ' ' || c == '\t') {
            numBlank = written > 0;
            return;
        }
        if (numBlank) {
            if (++blanks == tokenLimit) {
                full = true;
                return;
            }
            out[written++] = ' ';
            numBlank = false;
        }
        out[written++] = c;
    };
    // A character of the annotation step's tidied text, for Num.
    const auto toNumber = [&](char c) {
        if (held == 3) {
            number(ahead0, numAt - 3, true, ahead1, ahead2);
            ahead0 = ahead1;
            ahead1 = ahead2;
            ahead2 = c;
        } else {
            (held == 0 ? ahead0 : held == 1 ? ahead1 : ahead2) = c;
            ++held;
        }
        ++numAt;
    };
    for (std::size_t i = 0; i < text.size() && !full; ++i) {
        char c = text[i];
        if (car && c == '\r') c = ' ';
        if (inNag) {
            if (c == ' ') {
                inNag = false;
            } else {
                c = ' ';
            }
        }
        if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            --depth;
            c = ' ';
        }
        if (depth > 0) {
            // Within brackets every character is blanked until the next bracket changes the depth (no
            // glyph is being blanked there: a glyph's blanking takes every bracket with it), and a
            // blank changes nothing after a blank: the comment is skipped to its next bracket.
            annBlank = annWritten;
            while (i + 1 < text.size() && !IsBracket(text[i + 1])) ++i;
            continue;
        } else if (c == '$') {
            c = ' ';
            inNag = true;
        }
        if (c == ' ' || c == '\t') {
            annBlank = annWritten;
            continue;
        }
        if (annBlank) {
            toNumber(' ');
            annBlank = false;
        }
        toNumber(c);
        annWritten = true;
    }
    // The last characters, with what follows them.
    const char ahead[3] = {ahead0, ahead1, ahead2};
    for (int k = 0; k < held && !full; ++k) {
        const std::size_t at = numAt - static_cast<std::size_t>(held - k);
        const bool twoMore = k + 2 < held;
        number(ahead[k], at, twoMore, twoMore ? ahead[k + 1] : ' ', twoMore ? ahead[k + 2] : ' ');
    }
    return written;
}

// Filters as far as the replay reads, and replays. Whether the annotation step runs at all depends on
// the whole text. Without it, the tokens are played where they stand (ReplayPlainText). With it,
// the steps after the cut (Car, Ann, Num) run in one pass that stops after PlyLimit tokens
// (FilterAnnotatedText), into scratch when the cut text fits in it, else into a string of its own.
template <class Core>
bool FilterPrefixAndReplay(Board& board, std::string_view text, int len, ReplayRec& rec, char* scratch,
                           std::size_t capacity) {
    const int cut = CutLength(text, len, rec);
    if (cut < 0) return false;
    text = text.substr(0, static_cast<std::size_t>(cut));
    const bool annotations = rec.Ann && HasAnnotationMarker(text);
    if (!annotations) return ReplayPlainText<Core>(board, text.data(), cut, rec.Car != 0, rec);
    std::string own;
    if (static_cast<std::size_t>(cut) >= capacity) {
        // Too long for the buffer (or none).
        own.resize(text.size());
        scratch = own.data();
    }
    const std::size_t n = FilterAnnotatedText(text, rec.Car != 0, rec.Unnumbered, rec.PlyLimit, scratch);
    scratch[n] = '\0';  // as the filtered text of the other steps ends
    return Replay<Core>(board, std::string_view(scratch, n), rec);
}

}  // namespace

bool FilterMoveText(std::string_view text, ReplayRec& rec, std::string& filtered) {
    ParseOptions(rec);
    filtered.assign(text.substr(0, text.find('\0')));
    int len = static_cast<int>(filtered.size());
    filtered.push_back('\0');
    const bool ok = Filter(filtered.data(), len, rec);
    filtered.resize(ok ? static_cast<std::size_t>(len) : 0);
    return ok;
}

bool FilterMoveTextPrefix(std::string_view text, ReplayRec& rec, int tokenLimit, std::string& filtered) {
    ParseOptions(rec);
    if (!rec.Num) return reference::FilterMoveTextPrefix(text, rec, tokenLimit, filtered);
    const int limit = std::max(tokenLimit, 1);
    text = text.substr(0, text.find('\0'));
    filtered.clear();
    const int cut = CutLength(text, static_cast<int>(text.size()), rec);
    if (cut < 0) return false;
    text = text.substr(0, static_cast<std::size_t>(cut));
    if (rec.Ann && HasAnnotationMarker(text)) {
        filtered.resize(text.size());
        filtered.resize(FilterAnnotatedText(text, rec.Car != 0, rec.Unnumbered, limit, filtered.data()));
        return true;
    }
    int tokens = 0;
    ForEachPlainToken(text.data(), cut, rec.Car != 0, rec.Unnumbered, [&](std::string_view token) {
        if (tokens > 0) filtered.push_back(' ');
        filtered.append(token);
        return ++tokens < limit;
    });
    return true;
}

bool reference::FilterMoveTextPrefix(std::string_view text, ReplayRec& rec, int tokenLimit,
                                     std::string& filtered) {
    std::string whole;
    const bool ok = FilterMoveText(text, rec, whole);
    const int limit = std::max(tokenLimit, 1);
    filtered.clear();
    int tokens = 0;
    std::size_t at = 0;
    while (at < whole.size() && tokens < limit) {
        while (at < whole.size() && whole[at] == ' ') ++at;
        const std::size_t start = at;
        while (at < whole.size() && whole[at] != ' ') ++at;
        if (at == start) break;
        if (tokens++ > 0) filtered.push_back(' ');
        filtered.append(whole, start, at - start);
    }
    return ok;
}

namespace {

template <class Core>
bool ReplayWith(Board& board, std::string_view text, ReplayRec& rec) {
    ParseOptions(rec);
    text = text.substr(0, text.find('\0'));
    const bool changesText = rec.Trm || rec.Car || rec.Ann || rec.Num;

    if (!changesText) {
        if (rec.WorkText != nullptr) {
            rec.InternalFault = Fault{"pgmr err 7325"};
            return false;
        }
        if (rec.MoveTextLength > 0 && static_cast<std::size_t>(rec.MoveTextLength) < text.size()) {
            text = text.substr(0, rec.MoveTextLength);
        }
        return Replay<Core>(board, text, rec);
    }

    // With the filtered text unseen by the caller (no buffer, or one it does not read) and move
    // numbers removed (so that the filtered text is tidy), only what the replay reads is filtered.
    const bool buffered = rec.WorkText != nullptr && rec.WorkCapacity != 0;
    const bool prefixOnly = Core::kPrefixOnly && rec.Num && (!buffered || !rec.KeepFilteredText);
    if (!buffered) {
        if (prefixOnly)
            return FilterPrefixAndReplay<Core>(board, text, static_cast<int>(text.size()), rec, nullptr, 0);
        std::string copy(text);
        return FilterAndReplay<Core>(board, copy.data(), static_cast<int>(copy.size()), rec);
    }

    // The caller's buffer: copy what fits, and when the cut position lies beyond it, move the cut
    // back to a blank so that a token cut in half by the truncation is dropped.
    const int room = rec.WorkCapacity - 1;
    const int copied = static_cast<int>(std::min<std::size_t>(text.size(), room));
    if (rec.MoveTextLength > room) {
        rec.MoveTextLength = static_cast<int16_t>(copied);
        while (rec.MoveTextLength > 1 && (rec.MoveTextLength >= copied || text[rec.MoveTextLength] != ' ')) {
            --rec.MoveTextLength;
        }
    }
    if (prefixOnly)
        return FilterPrefixAndReplay<Core>(board, text, copied, rec, rec.WorkText, rec.WorkCapacity);
    std::copy_n(text.data(), copied, rec.WorkText);
    rec.WorkText[copied] = '\0';
    return FilterAndReplay<Core>(board, rec.WorkText, copied, rec);
}

// A fault of the chess core ends the replay; it comes back in the record.
template <class Core>
bool ReplayCatching(Board& board, std::string_view text, ReplayRec& rec) {
    rec.InternalFault = Fault{};
    try {
        return ReplayWith<Core>(board, text, rec);
    } catch (ChessFault& raised) {
        rec.InternalFault = std::move(raised.fault);
        return false;
    }
}

}  // namespace

bool ReplayMoveText(Board& board, std::string_view text, ReplayRec& rec) {
    return ReplayCatching<FastCore>(board, text, rec);
}

bool reference::ReplayMoveText(Board& board, std::string_view text, ReplayRec& rec) {
    return ReplayCatching<ReferenceCore>(board, text, rec);
}

}  // namespace kelmarix
