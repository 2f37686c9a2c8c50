// MiscUnit.cpp
#include "console/MiscUnit.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

#include "console/FileSystem.h"
#include "console/Termination.h"

namespace kelmarix {

namespace fs = std::filesystem;

namespace {

// Edits, searches and converts short texts, does the same for zero-terminated ones, and probes,
// creates and deletes files. Tidying is the base of the word routines: WordCount and WordAt work
// on a tidied copy, where exactly one blank parts two words. Inputs beyond a length limit are
// mostly cut without notice, and a failed search or conversion is told by the return value. Only a
// few routines take a Console, which they need to end the run on a fault. The file routines build
// on each other: CanCreate asks FileExists first and removes its probe with DeleteFile.
bool IsUpperLetter(char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsLowerLetter(char c) {
    return c >= 'a' && c <= 'z';
}

std::string_view Cut(std::string_view s, std::size_t n) {
    return s.substr(0, n);
}

// Content of a zero-terminated text: up to its first zero byte, or all of it.
std::string_view ZContent(std::string_view z) {
    // Whatever stands behind the first zero byte is ignored, so a string used as a larger buffer
    // may carry leftovers there.
    const std::size_t end = z.find('\0');
    return end == std::string_view::npos ? z : z.substr(0, end);
}

}  // namespace

// ---- Texts ----

void AppendText(std::string& s, std::string_view t) {
    // This test also keeps the subtraction below from wrapping round when s is already over the
    // limit. With 250 characters in s and 10 in t, only the first 5 of t are added.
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
    // With both ends known not to be blank, the loop only has to look for tabs and doubled blanks
    // inside.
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
    // The buffer routine never writes more characters than it reads, so it can work inside the
    // string; its end marker lands at the latest on the string's own terminator. The resize then
    // drops the leftover tail.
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
    // In a tidied text each blank separates two words: "  a   b " becomes "a b", with one blank
    // and so two words.
    return 1 + CountChar(' ', t);
}

std::string WordAt(std::string_view s, int n) {
    if (n < 1) return {};
    const std::string t = Tidied(s);
    std::size_t start = 0;
    // Each round steps over one blank, so n - 1 rounds reach word n. For "one two three" and n =
    // 2, start becomes 4 and the blank at 7 ends "two". Too large an n runs out of blanks and
    // gives an empty text.
    for (int word = 1; word < n; ++word) {
        const std::size_t blank = t.find(' ', start);
        if (blank == std::string::npos) return {};
        start = blank + 1;
    }
    if (start >= t.size()) return {};
    const std::size_t end = t.find(' ', start);
    return t.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The position returned counts from the beginning of s, not from start, and -1 means not found or
// start out of range. Looking for 'b' from 3 in "abcab" searches from index 2, finds index 4 and
// returns 5.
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
        // Only a blank following a blank already copied is skipped, so leading and trailing runs
        // shrink to one blank instead of vanishing.
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    s = std::move(out);
    return true;
}

void CleanUpper(std::string& s) {
    // Tabs must become blanks first, since the trimming and collapsing below know only blanks.
    for (char& c : s) {
        if (c == '\t') c = ' ';
    }
    TrimRightBlanks(s);
    TrimLeftBlanks(s);
    CollapseBlanks(s);
    UpperAscii(s);
}

// The replacement r comes before the pattern p. True means that one occurrence was replaced, so a
// caller can repeat the call until it returns false; an empty pattern is refused because it would
// be found every time.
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
    // A replacement that makes the text too long pushes characters off its end, not out of the
    // inserted part alone.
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

// An empty prefix matches nothing, and only the first 31 characters of a longer one are compared.
bool StartsWith(std::string_view prefix, std::string_view s) {
    prefix = Cut(prefix, kMaxShortText);
    return !prefix.empty() && s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

MaskMatch MatchMaskValue(std::string_view sample, std::string_view mask, std::string_view s) {
    sample = Cut(sample, kMaxShortText);
    mask = Cut(mask, kMaxShortText);
    // The mask needs a sample of its own length, even without an E in it, because sample is
    // indexed by mask position. The text may be longer, and its excess is not looked at: mask
    // "EEN" with sample "ab0" accepts "ab7x".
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
                // A bad letter is noticed only when the scan gets there; a mismatch further left
                // returns No first.
                return MaskMatch::BadMask;
        }
        if (!ok) return MaskMatch::No;
    }
    return MaskMatch::Yes;
}

bool MatchMask(Console& console, std::string_view sample, std::string_view mask, std::string_view s) {
    const MaskMatch match = MatchMaskValue(sample, mask, s);
    if (match == MaskMatch::BadMask) Terminate(console, kBadMaskText);
    return match == MaskMatch::Yes;
}

std::string RepeatChar(char c, int n) {
    // The result has at least one character: n = 0 or below still gives a single c.
    if (n < 1) n = 1;
    if (n > static_cast<int>(kMaxText)) n = static_cast<int>(kMaxText);
    return std::string(static_cast<std::size_t>(n), c);
}

// Cuts s when it is longer than n and pads it on the right when shorter, with n held between 0 and
// 255.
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
    // The negative side reaches one further, so "-2147483648" is accepted while "2147483648" gives
    // 0. Since the limit is tested after every digit, the 64-bit value cannot overflow however
    // long the text is.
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
    // A number too wide for its field shows as asterisks, never as cut digits: 123 at width 2
    // gives "**". The sign counts towards the width.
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
            // A blank is only remembered here and written when a further character follows.
            // Leading blanks are dropped because nothing has been written yet, and trailing ones
            // because nothing follows them.
            pendingBlank = out > 0;
            continue;
        }
        if (pendingBlank) z[out++] = ' ';
        pendingBlank = false;
        z[out++] = c;
    }
    // The buffer needs room for length + 1 characters, since a text that loses nothing puts the
    // marker at z[length].
    z[out] = '\0';
    return out;
}

void TidyZText(std::string& z) {
    z.resize(ZContent(z).size());
    TidyText(z);
}

// Both ends count from 0 and are included: 1 to 3 of "abcdef" gives "bcd". A negative from starts
// at 0, a to beyond the end stops there, and at most 255 characters are returned.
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

bool ReplaceInZText(Console& console, std::string_view r, std::string_view p, std::string& z,
                    std::string* second) {
    if (p.empty()) return false;
    const std::string_view content = ZContent(z);
    const std::size_t pos = content.find(p);
    if (pos == std::string_view::npos) return false;
    // A replacement no longer than the pattern goes through a local copy and leaves second
    // untouched. A longer one is put together in second, which afterwards holds the same text as
    // z.
    if (r.size() <= p.size()) {
        std::string t(content);
        t.replace(pos, p.size(), r);
        z = std::move(t);
        return true;
    }
    if (second == nullptr) Terminate(console, "pgmr err 2846; 2nd nil");
    second->assign(content.substr(0, pos));
    second->append(r);
    second->append(content.substr(pos + p.size()));
    // z may change only now, because content is a view into it and the pieces above were read from
    // there.
    z = *second;
    return true;
}

// ---- Files ----

namespace {

// A directory-search wildcard match: '*' matches any run of characters, '?' any one character, and
// a '?' standing before a full stop or at the end of the pattern may also match nothing, so that
// "?????.txt" finds every name of up to five characters with the extension txt. A pattern ending in
// ".*" also matches a name without an extension.
// Worked out over a table of (pattern position, name position), so that a pattern full of '*' or '?'
// costs pattern length times name length and never more.
bool WildMatch(std::string_view pattern, std::string_view name) {
    const std::size_t np = pattern.size();
    const std::size_t nn = name.size();
    // matches[i * (nn + 1) + j]: pattern from i matches name from j.
    std::vector<char> matches((np + 1) * (nn + 1), 0);
    const auto at = [&](std::size_t i, std::size_t j) -> char& { return matches[i * (nn + 1) + j]; };
    // The empty pattern matches the empty rest of a name; the other answers grow from this cell.
    // Going backwards in both directions means that each cell finds the ones it reads already
    // filled.
    at(np, nn) = 1;
    for (std::size_t i = np; i-- > 0;) {
        const char p = pattern[i];
        const std::size_t rest = pattern.find_first_not_of('?', i);
        const bool questionMayBeEmpty = rest == std::string_view::npos || pattern[rest] == '.';
        const bool onlyStarsFollow = pattern.find_first_not_of('*', i + 1) == std::string_view::npos;
        for (std::size_t j = nn + 1; j-- > 0;) {
            const bool more = j < nn;
            bool ok = false;
            if (p == '*') {
                // The '*' either ends here, or takes one more character of the name and stays in
                // force.
                ok = at(i + 1, j) || (more && at(i, j + 1));
            } else if (p == '?') {
                ok = (more && at(i + 1, j + 1)) || (questionMayBeEmpty && at(i + 1, j));
            } else if (p == '.' && !more && onlyStarsFollow) {
                // At the end of the name a full stop with only stars, or nothing, behind it may
                // match nothing: "README.*" finds "README".
                ok = true;
            } else {
                ok = more && name[j] == p && at(i + 1, j + 1);
            }
            at(i, j) = ok ? 1 : 0;
        }
    }
    return at(0, 0) != 0;
}

bool IsOrdinaryFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace

bool FileExists(std::string_view name) {
    name = Cut(name, kMaxFileName);
    if (name.empty()) return false;
    const std::size_t slash = name.rfind('/');
    const std::string_view pattern = slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (pattern.empty()) return false;
    // Without wildcards the name is looked up directly. Wildcards count only in the part after the
    // last '/'; the folder part is taken literally.
    if (pattern.find_first_of("*?") == std::string_view::npos) return IsOrdinaryFile(fs::path(name));

    const fs::path folder =
        slash == std::string_view::npos
            ? fs::path(".")
            : fs::path(std::string(slash == 0 ? name.substr(0, 1) : name.substr(0, slash)));
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return false;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return false;
        if (WildMatch(pattern, it->path().filename().string()) && IsOrdinaryFile(it->path())) return true;
    }
    return false;
}

bool CanCreate(Console& console, std::string_view name, bool& existed) {
    name = Cut(name, kMaxFileName);
    // existed is set on every path, so the caller can tell a file already there from one that
    // could merely be created.
    existed = false;
    if (name.empty()) return false;
    existed = FileExists(name);
    if (existed) return true;
    const std::string path(name);
    // "x": never open, and so never truncate, something that is already there.
    std::FILE* file = std::fopen(path.c_str(), "wx");
    if (file == nullptr) return false;
    const int closeResult = std::fclose(file) == 0 ? 0 : (errno != 0 ? errno : EIO);
    CheckIO(console, 204, closeResult);
    // True needs the probe file to be gone again, so success leaves nothing behind.
    return DeleteFile(name) == 0;
}

int DeleteFile(std::string_view name) {
    name = Cut(name, kMaxFileName);
    if (name.empty()) return ENOENT;
    const fs::path path{std::string(name)};
    std::error_code ec;
    // The status is that of a link itself and not of its target, so a dangling link counts as
    // present and removing it spares the target.
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status)) return ENOENT;
    // fs::remove would also delete an empty folder, hence the refusal beforehand.
    if (fs::is_directory(status)) return EISDIR;
    // A false result without an error means the file vanished between the test and the removal.
    if (!fs::remove(path, ec)) return ec ? ec.value() : ENOENT;
    return 0;
}

std::string AddDefaultExtension(Console& console, std::string_view name, std::string_view extensions) {
    extensions = Cut(extensions, kMaxShortText);
    // The list is cut to 31 characters before this test, so it can hold at most ten groups; eleven
    // would leave 31, no multiple of 3.
    if (extensions.size() % 3 != 0) Terminate(console, "Logic MiscUnit 397");
    const std::string result(name);
    if (extensions.empty() || name.find('.') != std::string_view::npos) return result;
    // The order of the groups is the order of preference: "games" with "txtpgn" tries games.txt,
    // then games.pgn. When neither opens, the name comes back without an extension.
    for (std::size_t i = 0; i < extensions.size(); i += 3) {
        const std::string candidate = result + "." + std::string(extensions.substr(i, 3));
        if (CanOpenForReading(candidate)) return candidate;
    }
    return result;
}

// Waits on the steady clock, sleeping in short steps so that other programs run meanwhile.
void Pause(int tenths) {
    using namespace std::chrono;
    // Widening before the negation matters for the smallest int, which has no positive counterpart
    // in 32 bits.
    const int64_t n = tenths < 0 ? -static_cast<int64_t>(tenths) : static_cast<int64_t>(tenths);
    const auto until = steady_clock::now() + milliseconds(n * 100);
    constexpr auto kStep = milliseconds(10);
    for (auto now = steady_clock::now(); now < until; now = steady_clock::now()) {
        // The last sleep is cut to the time remaining, so the step size adds nothing to the wait.
        std::this_thread::sleep_for(std::min<steady_clock::duration>(kStep, until - now));
    }
}

}  // namespace kelmarix
