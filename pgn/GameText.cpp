// GameText.cpp
// The game text form of a game's lines: each line tidied and, unless it is a tag line, its full stops
// closed up, so that 1. e4 and 1 . e4 are both 1.e4 while a tag value such as "St. Petersburg" stays as
// written; the lines joined by carriage returns. Also the tests that the reader and the batch make on
// a game's lines: its terminator, its move 1, a game without moves.

#include "pgn/GameText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "base/ByteSearch.h"
#include "base/MiscUnit.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelmarix {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kMoveOneWindow = 30;  // characters of a spaced-out move 1 that are examined

// What the line rule looks at in a byte: nothing for most.
enum : uint8_t { kPlainByte = 0, kBlankByte = 1, kLineEndByte = 2 };
constexpr std::array<uint8_t, 256> kByteKinds = [] {
    std::array<uint8_t, 256> kinds{};
    kinds[' '] = kinds['\t'] = kBlankByte;
    kinds['\r'] = kinds['\n'] = kLineEndByte;
    return kinds;
}();

uint8_t KindOf(char c) {
    return kByteKinds[static_cast<unsigned char>(c)];
}

// Drops every blank of the tidied text [out, out + n) that stands beside a full stop; returns the new
// length.
std::size_t CloseUpInPlace(char* out, std::size_t n) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const bool beside =
            out[i] == ' ' && ((kept > 0 && out[kept - 1] == '.') || (i + 1 < n && out[i + 1] == '.'));
        if (!beside) out[kept++] = out[i];
    }
    return kept;
}

char At(std::string_view s, std::size_t i) {
    return i < s.size() ? s[i] : '\0';
}

bool IsOneOf(char c, std::string_view set) {
    return c != '\0' && set.find(c) != std::string_view::npos;
}

// The test of FindMoveOne on t, which begins with the "1" and its separator. Returns true when t is
// move 1; needsBoundary tells whether the character before the "1" must separate it from a word.
bool LooksLikeMoveOne(std::string_view t, bool& needsBoundary) {
    const char c = At(t, 2);
    const char d = At(t, 3);
    if ((((c >= 'a' && c <= 'h') || c == 'N') && d >= '2' && d <= '4') ||
        (c == 'N' && IsOneOf(d, "abcfgh"))) {
        needsBoundary = true;
        return true;
    }
    // A knight's move from its home square in long notation: g1f3 or g1-f3.
    if ((c == 'b' || c == 'g') && d == '1') {
        needsBoundary = false;
        return (At(t, 5) == '3' && IsOneOf(At(t, 4), "abcfgh")) ||
               (At(t, 4) == '-' && At(t, 6) == '3' && IsOneOf(At(t, 5), "abcfgh"));
    }
    return false;
}

}  // namespace

namespace {

// WriteGameTextLine byte by byte.
std::size_t WriteLineByBytes(const char* line, const char* end, char* out, const char*& lineEnd) {
    const char* p = line;
    while (p != end && KindOf(*p) == kBlankByte) ++p;
    char* w = out;
    bool pendingBlank = false;
    if (p != end && *p == '[') {
        for (; p != end; ++p) {
            const char c = *p;
            const uint8_t kind = KindOf(c);
            if (kind == kPlainByte) {
                if (pendingBlank) *w++ = ' ';
                pendingBlank = false;
                *w++ = c;
            } else if (kind == kBlankByte) {
                pendingBlank = true;
            } else {
                break;
            }
        }
        lineEnd = p;
        const std::size_t n = static_cast<std::size_t>(w - out);
        return out[n - 1] == ']' ? n : CloseUpInPlace(out, n);
    }
    char last = '\0';  // the last character written
    for (; p != end; ++p) {
        const char c = *p;
        const uint8_t kind = KindOf(c);
        if (kind == kPlainByte) {
            if (pendingBlank && c != '.' && last != '.') *w++ = ' ';
            pendingBlank = false;
            *w++ = c;
            last = c;
        } else if (kind == kBlankByte) {
            pendingBlank = w != out;
        } else {
            break;
        }
    }
    lineEnd = p;
    return static_cast<std::size_t>(w - out);
}

#if defined(__SSE2__)
// Most lines are in their form already: single blanks between words and, unless a tag line, none
// beside a full stop. Such a line is copied 16 bytes at a time; the blocks are stored whole, so up to
// 15 bytes beyond the line are written, within the room of end - line. Returns false, having written nothing
// that counts, when the line needs the byte by byte rule or fewer than 16 bytes remain before its
// end is found.
bool CopyLineInForm(const char* line, const char* end, char* out, std::size_t& length, const char*& lineEnd) {
    if (end - line < 16 || KindOf(*line) != kPlainByte) return false;
    const bool tagStart = *line == '[';
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i stop = _mm_set1_epi8('.');
    unsigned blankBefore = 0;  // bit 0: the byte before the block is a blank
    unsigned stopBefore = 0;   // ... a full stop
    for (std::size_t at = 0; end - line - static_cast<std::ptrdiff_t>(at) >= 16; at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at));
        const unsigned ends = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
        const unsigned blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank)));
        const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, stop)));
        const unsigned tabs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, tab)));
        const unsigned afterBlank = (blanks << 1) | blankBefore;
        unsigned irregular = tabs | (blanks & afterBlank);
        if (!tagStart) irregular |= (blanks & ((stops << 1) | stopBefore)) | (stops & afterBlank);
        // The bytes of the line in this block, and the line end after them (a blank before it
        // trails).
        const unsigned inLine = ends == 0 ? 0xFFFFu : (ends & (0u - ends)) - 1;
        if ((irregular & inLine) != 0) return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), v);
        if (ends != 0) {
            const std::size_t n = at + static_cast<std::size_t>(std::countr_zero(ends));
            if (n == 0 || out[n - 1] == ' ' || (tagStart && out[n - 1] != ']')) return false;
            length = n;
            lineEnd = line + n;
            return true;
        }
        blankBefore = blanks >> 15;
        stopBefore = stops >> 15;
    }
    return false;
}
#endif

}  // namespace

// A tidied line keeps a blank between two words; closing up drops the blanks of " ." and then of ". ",
// which are exactly the blanks with a full stop on either side. Whether the line is a tag line is
// known only at its end: a line that begins with "[" is tidied alone first, and closed up afterwards
// when it does not end with "]".
std::size_t WriteGameTextLine(const char* line, const char* end, char* out, const char*& lineEnd) {
#if defined(__SSE2__)
    std::size_t length = 0;
    if (CopyLineInForm(line, end, out, length, lineEnd)) return length;
#endif
    return WriteLineByBytes(line, end, out, lineEnd);
}

void AppendGameTextLine(std::string& text, std::string& line, bool terminatorLine) {
    CloseUpGameLine(line);
    text += line;
    if (!terminatorLine) text += '\r';
}

void CloseUpGameLine(std::string& line) {
    const char* lineEnd = nullptr;
    line.resize(WriteGameTextLine(line.data(), line.data() + line.size(), line.data(), lineEnd));
}

// A form is tidy, holds no line end, and unless it is a tag line has no blank beside a full stop.
bool IsGameTextForm(std::string_view line) {
    if (line.empty()) return true;
    const bool tagLine = line.front() == '[' && line.back() == ']';
    if (KindOf(line.front()) != kPlainByte || KindOf(line.back()) != kPlainByte) return false;
    for (std::size_t i = 1; i < line.size(); ++i) {
        const char c = line[i];
        if (KindOf(c) == kPlainByte && c != '.') continue;
        if (c != ' ' && c != '.') return false;  // a tab or a line end
        const char before = line[i - 1];
        if (before == ' ' && (c == ' ' || !tagLine)) return false;
        if (c == ' ' && before == '.' && !tagLine) return false;
    }
    return true;
}

bool IsTerminatorLine(std::string_view line, int& terminatorLength) {
    terminatorLength = 0;
    if (line.empty() || line.back() == ']') return false;
    const std::size_t blank = line.rfind(' ');
    const std::string_view word = blank == std::string_view::npos ? line : line.substr(blank + 1);
    if (word.size() > kMaxTerminatorWord) return false;
    if (std::find(ResultSpellings.begin(), ResultSpellings.end(), word) == ResultSpellings.end())
        return false;
    terminatorLength = static_cast<int>(word.size());
    return true;
}

bool HoldsNoMoves(std::string_view raw) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    constexpr std::string_view kBlanks = " \t\r\n";
    std::size_t at = raw.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    // Tag lines and empty lines up to the first other line.
    while (at < raw.size()) {
        const std::size_t first = raw.find_first_not_of(" \t", at);
        if (first == std::string_view::npos) return true;
        if (raw[first] != '[' && raw[first] != '\r' && raw[first] != '\n') break;
        const std::size_t end = raw.find_first_of("\r\n", first);
        if (end == std::string_view::npos) return true;
        at = end + 1;
    }
    while (at < raw.size()) {
        const char c = raw[at];
        if (kBlanks.find(c) != std::string_view::npos) {
            ++at;
        } else if (c == '{') {
            const std::size_t close = raw.find('}', at);
            at = close == std::string_view::npos ? raw.size() : close + 1;
        } else if (c == ';') {
            const std::size_t end = raw.find_first_of("\r\n", at);
            at = end == std::string_view::npos ? raw.size() : end;
        } else {
            std::size_t end = raw.find_first_of(" \t\r\n{;", at);
            if (end == std::string_view::npos) end = raw.size();
            const std::string_view word = raw.substr(at, end - at);
            if (std::find(ResultSpellings.begin(), ResultSpellings.end(), word) == ResultSpellings.end())
                return false;
            at = end;
        }
    }
    return true;
}

// Each "1" followed by a blank, full stop or tab is tested in turn. When a second blank follows, the
// test reads a tidied copy of the next 30 characters with its first ". " closed up.
int FindMoveOne(std::string_view text) {
    for (std::size_t p = FindByteIn(text, '1'); p != std::string_view::npos;
         p = FindByteIn(text, '1', p + 1)) {
        if (!IsOneOf(At(text, p + 1), " .\t")) continue;
        std::string copy;
        std::string_view t = text.substr(p);
        if (IsOneOf(At(text, p + 2), " \t")) {
            copy = std::string(text.substr(p, kMoveOneWindow));
            TidyText(copy);
            const std::size_t dot = copy.find(". ");
            if (dot != std::string::npos) copy.erase(dot + 1, 1);
            if (!IsOneOf(At(copy, 1), " .")) continue;
            t = copy;
        }
        bool needsBoundary = false;
        if (!LooksLikeMoveOne(t, needsBoundary)) continue;
        if (!needsBoundary || p == 0 || IsOneOf(text[p - 1], "\t\n\r ")) return static_cast<int>(p);
    }
    return -1;
}

// The first "]" CR "1" marks the end of the tag section; one empty line is written there.
void AppendGameText(const GameEntry& game, std::string& out) {
    out += kLineEnd;
    if (game.Rejected) {
        out += game.RawLines;
        return;
    }
    const std::string_view text = game.GameText;
    const std::size_t tagEnd = text.find("]\r1");
    out.reserve(out.size() + text.size() + text.size() / 16 + 8);
    // Copied a line at a time: each CR becomes a line end.
    std::size_t from = 0;
    for (std::size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r', from)) {
        out.append(text, from, cr - from);
        out += kLineEnd;
        if (tagEnd != std::string_view::npos && cr == tagEnd + 1) out += kLineEnd;
        from = cr + 1;
    }
    out.append(text, from, std::string_view::npos);
    out += kLineEnd;
}

}  // namespace kelmarix
