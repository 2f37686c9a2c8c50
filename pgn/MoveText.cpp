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

#include "chess/San.h"
#include "console/MiscUnit.h"
#include "console/Termination.h"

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
int BlankAnnotations(char* s, int len) {
    if (std::find_if(s, s + len, [](char c) { return c == '$' || c == '{' || c == '(' || c == '['; }) ==
        s + len) {
        return len;
    }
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

// Removes move numbers: the first character (the first digit of move 1), every full stop, and every
// digit that follows a blank or full stop. A "0" followed by "-0" is the start of a castling written
// with zeros and stays, since a move number is never followed by "-".
int RemoveMoveNumbers(char* s, int len) {
    if (len == 0) return 0;
    s[0] = ' ';
    bool afterSeparator = false;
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
    static constexpr bool kStreams = true;  // filters only as far as it reads
    static bool Play(Board& board, std::string_view token) { return PlaySanMove(board, token).played; }
    static PositionHash Hash(const Board& board) { return HashPosition(board); }
    static void Snapshot(const Board& board, BoardSnapshot& destination) {
        TakeSnapshot(board, true, destination);
    }
};
struct ReferenceCore {
    static constexpr bool kStreams = false;
    static bool Play(Board& board, std::string_view token) {
        return reference::PlaySanMove(board, token).played;
    }
    static PositionHash Hash(const Board& board) { return reference::HashPosition(board); }
    static void Snapshot(const Board& board, BoardSnapshot& destination) {
        reference::TakeSnapshot(board, true, destination);
    }
};

// Plays the blank-separated tokens of text from the initial position, storing the per-ply outputs.
template <class Core>
bool Replay(Board& board, std::string_view text, ReplayRec& rec) {
    board.ResetToStart();
    int16_t ply = 0;
    std::size_t pos = 0;
    do {
        std::size_t end = text.find(' ', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view token = text.substr(pos, end - pos);
        if (token.size() > kMaxText) token = token.substr(0, kMaxText);
        ++ply;
        if (!Core::Play(board, token)) {
            SetBadMove(rec, ply, token);
            return false;
        }
        if (ply <= rec.PlyLimit) {
            if (rec.Hsh && rec.HashTable != nullptr) rec.HashTable[ply - 1] = Core::Hash(board);
            if (rec.Brd && rec.SnapshotTable != nullptr) Core::Snapshot(board, rec.SnapshotTable[ply - 1]);
        }
        pos = end + 1;
    } while (pos < text.size() && ply < rec.PlyLimit);

    rec.PliesPlayed = ply;
    if (rec.Hsh && rec.HashTable == nullptr) rec.FinalHash = Core::Hash(board);
    if (rec.Brd && rec.SnapshotTable == nullptr) Core::Snapshot(board, rec.FinalSnapshot);
    return true;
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
    if (rec.Num) len = RemoveMoveNumbers(s, len);
    return true;
}

// Runs the text-changing steps, then the replay.
template <class Core>
bool FilterAndReplay(Board& board, char* s, int len, ReplayRec& rec) {
    if (!Filter(s, len, rec)) return false;
    return Replay<Core>(board, std::string_view(s, len), rec);
}

// The filtered tokens of a text, read one at a time: the text is filtered only as far as the tokens
// taken. Its steps are those of Filter after the cut (Car; Ann with its tidying when the annotation
// pass runs; Num with its tidying), each a left-to-right pass with a little state, so that running
// them one character after the other gives the characters of the whole filtered text in order. The
// one look-ahead, Num's test for a castling written with zeros, reads the next two characters of
// the annotation step's output.
class TokenStream {
  public:
    // text is the cut text; annotationPass says whether the annotation step runs on it (it runs only
    // when the whole text holds one of its markers). Num must be set.
    TokenStream(std::string_view text, bool car, bool annotationPass)
        : text_(text), car_(car), ann_(annotationPass) {}

    // The next token, cut to kMaxText characters; false with an empty token at the end.
    bool Next(std::string_view& token) {
        int c = Numbered();
        while (c == ' ' || c == '\t') c = Numbered();
        std::size_t n = 0;
        while (c >= 0 && c != ' ' && c != '\t') {
            if (n < token_.size()) token_[n++] = static_cast<char>(c);
            c = Numbered();
        }
        token = std::string_view(token_.data(), n);
        return n > 0;
    }

  private:
    static constexpr int kEnd = -1;

    // The cut text with carriage returns blanked (Car).
    int Raw() {
        if (at_ >= text_.size()) return kEnd;
        const char c = text_[at_++];
        return car_ && c == '\r' ? ' ' : static_cast<unsigned char>(c);
    }

    // Comments, variations and glyphs blanked, then blanks collapsed, as BlankAnnotations does.
    int Annotated() {
        if (!ann_) return Raw();
        if (held_ != kEnd) {
            const int c = held_;
            held_ = kEnd;
            return c;
        }
        for (;;) {
            const int raw = Raw();
            if (raw == kEnd) return kEnd;  // trailing blanks are dropped
            char c = static_cast<char>(raw);
            if (inNag_) {
                if (c == ' ') {
                    inNag_ = false;
                } else {
                    c = ' ';
                }
            }
            if (c == '(' || c == '[' || c == '{') {
                ++depth_;
            } else if (c == ')' || c == ']' || c == '}') {
                --depth_;
                c = ' ';
            }
            if (depth_ > 0) {
                c = ' ';
            } else if (c == '$') {
                c = ' ';
                inNag_ = true;
            }
            if (c == ' ' || c == '\t') {
                pendingBlank_ = emitted_;
                continue;
            }
            emitted_ = true;
            if (pendingBlank_) {
                pendingBlank_ = false;
                held_ = static_cast<unsigned char>(c);
                return ' ';
            }
            return static_cast<unsigned char>(c);
        }
    }

    // Move numbers removed, as RemoveMoveNumbers does (before its tidying, which Next does).
    int Numbered() {
        while (ahead_ < 3) window_[ahead_++] = Annotated();
        int c = window_[0];
        window_[0] = window_[1];
        window_[1] = window_[2];
        --ahead_;
        if (c == kEnd) {
            ahead_ = 0;  // the end stays the end
            return kEnd;
        }
        if (first_) {
            c = ' ';
            first_ = false;
        }
        if (c == '.') c = ' ';
        if (c == ' ') {
            afterSeparator_ = true;
        } else if (afterSeparator_ && IsDigit(static_cast<char>(c))) {
            if (c == '0' && window_[0] == '-' && window_[1] == '0') {
                afterSeparator_ = false;
            } else {
                c = ' ';
            }
        } else {
            afterSeparator_ = false;
        }
        return c;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    bool car_;
    bool ann_;
    int depth_ = 0;
    bool inNag_ = false;
    bool pendingBlank_ = false;
    bool emitted_ = false;
    int held_ = kEnd;
    std::array<int, 3> window_{};
    int ahead_ = 0;
    bool first_ = true;
    bool afterSeparator_ = false;
    std::array<char, kMaxText> token_{};
};

// Replay for a text read through a TokenStream.
template <class Core>
bool ReplayStream(Board& board, TokenStream& tokens, ReplayRec& rec) {
    board.ResetToStart();
    int16_t ply = 0;
    std::string_view token;
    tokens.Next(token);  // an empty text plays one empty token, which fails
    do {
        ++ply;
        if (!Core::Play(board, token)) {
            SetBadMove(rec, ply, token);
            return false;
        }
        if (ply <= rec.PlyLimit) {
            if (rec.Hsh && rec.HashTable != nullptr) rec.HashTable[ply - 1] = Core::Hash(board);
            if (rec.Brd && rec.SnapshotTable != nullptr) Core::Snapshot(board, rec.SnapshotTable[ply - 1]);
        }
    } while (ply < rec.PlyLimit && tokens.Next(token));

    rec.PliesPlayed = ply;
    if (rec.Hsh && rec.HashTable == nullptr) rec.FinalHash = Core::Hash(board);
    if (rec.Brd && rec.SnapshotTable == nullptr) Core::Snapshot(board, rec.FinalSnapshot);
    return true;
}

bool HasAnnotationMarker(std::string_view text) {
    for (char marker : {'{', '(', '$', '['}) {
        if (std::memchr(text.data(), marker, text.size()) != nullptr) return true;
    }
    return false;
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

// Filters as far as the replay reads and replays: the cut, then the tokens one by one.
template <class Core>
bool StreamAndReplay(Board& board, std::string_view text, int len, ReplayRec& rec) {
    const int cut = CutLength(text, len, rec);
    if (cut < 0) return false;
    text = text.substr(0, static_cast<std::size_t>(cut));
    TokenStream tokens(text, rec.Car != 0, rec.Ann != 0 && HasAnnotationMarker(text));
    return ReplayStream<Core>(board, tokens, rec);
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

namespace {

template <class Core>
bool ReplayWith(Console& console, Board& board, std::string_view text, ReplayRec& rec) {
    ParseOptions(rec);
    text = text.substr(0, text.find('\0'));
    const bool changesText = rec.Trm || rec.Car || rec.Ann || rec.Num;

    if (!changesText) {
        if (rec.WorkText != nullptr) Terminate(console, "pgmr err 7325");
        if (rec.MoveTextLength > 0 && static_cast<std::size_t>(rec.MoveTextLength) < text.size()) {
            text = text.substr(0, rec.MoveTextLength);
        }
        return Replay<Core>(board, text, rec);
    }

    // With the filtered text unseen by the caller (no buffer, or one it does not read) and move
    // numbers removed (so that the filtered text is tidy), only what the replay reads is filtered.
    const bool buffered = rec.WorkText != nullptr && rec.WorkCapacity != 0;
    const bool stream = Core::kStreams && rec.Num && (!buffered || !rec.KeepFilteredText);
    if (!buffered) {
        if (stream) return StreamAndReplay<Core>(board, text, static_cast<int>(text.size()), rec);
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
    if (stream) return StreamAndReplay<Core>(board, text, copied, rec);
    std::copy_n(text.data(), copied, rec.WorkText);
    rec.WorkText[copied] = '\0';
    return FilterAndReplay<Core>(board, rec.WorkText, copied, rec);
}

}  // namespace

bool ReplayMoveText(Console& console, Board& board, std::string_view text, ReplayRec& rec) {
    return ReplayWith<FastCore>(console, board, text, rec);
}

bool reference::ReplayMoveText(Console& console, Board& board, std::string_view text, ReplayRec& rec) {
    return ReplayWith<ReferenceCore>(console, board, text, rec);
}

}  // namespace kelmarix
