// MiscUnit.cpp
#include "base/MiscUnit.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>

namespace kelmarix {

namespace {

bool IsUpperLetter(char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsLowerLetter(char c) {
    return c >= 'a' && c <= 'z';
}

std::string_view Cut(std::string_view s, std::size_t n) {
    return s.substr(0, n);
}

}  // namespace

std::string_view ZContent(std::string_view z) {
    const std::size_t end = z.find('\0');
    return end == std::string_view::npos ? z : z.substr(0, end);
}

// ---- Texts ----

void AppendText(std::string& s, std::string_view t) {
    if (s.size() >= kMaxText) return;
    s.append(t.substr(0, kMaxText - s.size()));
}

void AppendChar(std::string& s, char c) {
    if (s.size() < kMaxText) s += c;
}

void TrimLeftBlanks(std::string& s) {
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) {
        s.clear();
    } else {
        s.erase(0, first);
    }
}

void TrimRightBlanks(std::string& s) {
    const std::size_t last = s.find_last_not_of(' ');
    s.resize(last == std::string::npos ? 0 : last + 1);
}

// A tab, or a blank after a blank, makes the text untidy. The pairs are tested without branches, so
// that the loop runs over many bytes at once.
bool IsTidy(std::string_view s) {
    if (s.empty()) return true;
    if (s.front() == ' ' || s.back() == ' ') return false;
    // One pass for tabs and doubled blanks: the texts are short, mostly tag values.
    unsigned untidy = unsigned{s[0] == '\t'};
    for (std::size_t i = 1; i < s.size(); ++i) {
        untidy |= unsigned{s[i] == '\t'} | (unsigned{s[i] == ' '} & unsigned{s[i - 1] == ' '});
    }
    return untidy == 0;
}

void TidyText(std::string& s) {
    if (IsTidy(s)) return;
    s.resize(static_cast<std::size_t>(TidyZText(s.data(), static_cast<int>(s.size()))));
}

std::string Tidied(std::string_view s) {
    std::string t(s);
    TidyText(t);
    return t;
}

// A text of blanks only tidies to nothing and so has no words.
int WordCount(std::string_view s) {
    const std::string t = Tidied(s);
    if (t.empty()) return 0;
    return 1 + CountChar(' ', t);
}

std::string WordAt(std::string_view s, int n) {
    if (n < 1) return {};
    const std::string t = Tidied(s);
    std::size_t start = 0;
    for (int word = 1; word < n; ++word) {
        const std::size_t blank = t.find(' ', start);
        if (blank == std::string::npos) return {};
        start = blank + 1;
    }
    if (start >= t.size()) return {};
    const std::size_t end = t.find(' ', start);
    return t.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

int CharPosFrom(char c, int start, std::string_view s) {
    if (start < 1 || s.empty() || static_cast<std::size_t>(start) > s.size()) return -1;
    const std::size_t pos = s.find(c, static_cast<std::size_t>(start - 1));
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos + 1);
}

int CountChar(char c, std::string_view s) {
    int n = 0;
    for (char x : s) n += (x == c) ? 1 : 0;
    return n;
}

void UpperAscii(std::string& s) {
    for (char& c : s) {
        if (IsLowerLetter(c)) c = static_cast<char>(c - 'a' + 'A');
    }
}

// Every run of blanks becomes one blank; false when there was no run to collapse.
bool CollapseBlanks(std::string& s) {
    if (s.find("  ") == std::string::npos) return false;
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    s = std::move(out);
    return true;
}

void CleanUpper(std::string& s) {
    for (char& c : s) {
        if (c == '\t') c = ' ';
    }
    TrimRightBlanks(s);
    TrimLeftBlanks(s);
    CollapseBlanks(s);
    UpperAscii(s);
}

bool ReplaceFirst(std::string_view r, std::string_view p, std::string& s) {
    if (p.empty()) return false;
    const std::size_t pos = s.find(p);
    if (pos == std::string::npos) return false;
    if (r.size() == 1 && p.size() == 1) {
        s[pos] = r[0];
        return true;
    }
    // A full text that would grow by a replacement containing the pattern again is a caller's fault:
    // repeating the call would never end.
    if (s.size() >= kMaxText && r.size() >= p.size() && r.substr(0, p.size()) == p) {
        s = "***programmer error***";
        return false;
    }
    s.replace(pos, p.size(), r);
    if (s.size() > kMaxText) s.resize(kMaxText);
    return true;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (!IsDigit(c)) return false;
    }
    return true;
}

bool StartsWith(std::string_view prefix, std::string_view s) {
    prefix = Cut(prefix, kMaxShortText);
    return !prefix.empty() && s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

MaskMatch MatchMaskValue(std::string_view sample, std::string_view mask, std::string_view s) {
    sample = Cut(sample, kMaxShortText);
    mask = Cut(mask, kMaxShortText);
    if (sample.size() != mask.size() || s.size() < mask.size()) return MaskMatch::No;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const char c = s[i];
        bool ok = false;
        switch (mask[i]) {
            case '?':
                ok = true;
                break;
            case 'A':
                ok = IsUpperLetter(c);
                break;
            case 'a':
                ok = IsLowerLetter(c);
                break;
            case 'N':
            case 'n':
                ok = IsDigit(c);
                break;
            case 'X':
            case 'x':
                ok = IsDigit(c) || IsUpperLetter(c) || IsLowerLetter(c);
                break;
            case 'E':
            case 'e':
                ok = c == sample[i];
                break;
            default:
                return MaskMatch::BadMask;
        }
        if (!ok) return MaskMatch::No;
    }
    return MaskMatch::Yes;
}

std::string RepeatChar(char c, int n) {
    if (n < 1) n = 1;
    if (n > static_cast<int>(kMaxText)) n = static_cast<int>(kMaxText);
    return std::string(static_cast<std::size_t>(n), c);
}

void SetLengthFill(std::string& s, int n, char fill) {
    if (n < 0) n = 0;
    if (n > static_cast<int>(kMaxText)) n = static_cast<int>(kMaxText);
    s.resize(static_cast<std::size_t>(n), fill);
}

// An optional sign and at least one digit, nothing else, within the 32-bit range.
int32_t ToIntOrZero(std::string_view s) {
    std::size_t i = 0;
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        i = 1;
    }
    if (!AllDigits(s.substr(i))) return 0;
    int64_t value = 0;
    const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                   : static_cast<int64_t>(std::numeric_limits<int32_t>::max());
    for (; i < s.size(); ++i) {
        value = value * 10 + (s[i] - '0');
        if (value > limit) return 0;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

std::string ZeroFillNumber(int16_t v, int width) {
    if (width < 0) width = 0;
    if (width > static_cast<int>(kMaxText)) width = static_cast<int>(kMaxText);
    const std::size_t w = static_cast<std::size_t>(width);
    const std::string digits = std::to_string(v);
    if (digits.size() > w) return std::string("****************").substr(0, w);
    std::string field(w - digits.size(), '0');
    if (v < 0 && !field.empty()) {
        // "-42" at width 5 is "-0042": the sign moves to the front and its place is filled with 0.
        field[0] = '-';
        return field + "0" + digits.substr(1);
    }
    return field + digits;
}

// ---- Zero-terminated texts ----

int TidyZText(char* z, int length) {
    int out = 0;
    bool pendingBlank = false;
    for (int i = 0; i < length; ++i) {
        const char c = z[i];
        if (c == ' ' || c == '\t') {
            pendingBlank = out > 0;
            continue;
        }
        if (pendingBlank) z[out++] = ' ';
        pendingBlank = false;
        z[out++] = c;
    }
    z[out] = '\0';
    return out;
}

void TidyZText(std::string& z) {
    z.resize(ZContent(z).size());
    TidyText(z);
}

std::string SliceZText(std::string_view z, int from, int to) {
    const std::string_view content = ZContent(z);
    if (to < from || to < 0) return {};
    if (from < 0) from = 0;
    if (static_cast<std::size_t>(from) >= content.size()) return {};
    const std::size_t count =
        std::min<std::size_t>(static_cast<std::size_t>(to - from) + 1, content.size() - from);
    return std::string(content.substr(static_cast<std::size_t>(from), std::min(count, kMaxText)));
}

std::string ZTextToText(std::string_view z, int n) {
    if (n <= 0) return {};
    const std::size_t count = std::min(static_cast<std::size_t>(n), kMaxText);
    return std::string(ZContent(z).substr(0, count));
}

// Waits on the steady clock, sleeping in short steps so that other programs run meanwhile.
void Pause(int tenths) {
    using namespace std::chrono;
    const int64_t n = tenths < 0 ? -static_cast<int64_t>(tenths) : static_cast<int64_t>(tenths);
    const auto until = steady_clock::now() + milliseconds(n * 100);
    constexpr auto kStep = milliseconds(10);
    for (auto now = steady_clock::now(); now < until; now = steady_clock::now()) {
        std::this_thread::sleep_for(std::min<steady_clock::duration>(kStep, until - now));
    }
}

}  // namespace kelmarix
