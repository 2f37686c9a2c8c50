// RawGameText.cpp
#include "batch/RawGameText.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "console/MiscUnit.h"
#include "pgn/GameFile.h"

namespace kelmarix {
namespace {

// The line in its game text form.
std::string GameTextLine(std::string_view raw) {
    std::string line(raw);
    TidyText(line);
    CloseUpGameLine(line);
    return line;
}

// For each character of the tidied form of raw, the bytes of raw it stands for: a blank stands for a
// whole run of blanks and tabs. False when raw does not tidy to tidied.
bool MapTidied(std::string_view raw, std::string_view tidied,
               std::vector<std::pair<std::size_t, std::size_t>>& map) {
    map.clear();
    std::size_t runStart = 0;
    bool pendingBlank = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == ' ' || c == '\t') {
            if (!pendingBlank && !map.empty()) runStart = i;
            pendingBlank = !map.empty();
            continue;
        }
        if (pendingBlank) {
            if (map.size() >= tidied.size() || tidied[map.size()] != ' ') return false;
            map.emplace_back(runStart, i);
            pendingBlank = false;
        }
        if (map.size() >= tidied.size() || tidied[map.size()] != c) return false;
        map.emplace_back(i, i + 1);
    }
    return map.size() == tidied.size();
}

std::string_view LineEndOf(std::string_view raw, const RawLine& line) {
    return raw.substr(line.contentEnd, line.end - line.contentEnd);
}

}  // namespace

void BuildGameText(std::string_view raw, bool terminated, std::string& text, std::vector<RawLine>& lines,
                   int& terminatorLength) {
    lines.clear();
    terminatorLength = 0;
    // Each line's form is at most its characters and each carriage return takes the place of a line
    // end, so the text fits in the bytes and one carriage return after the last line.
    text.resize(raw.size() + 1);
    char* const out = text.data();
    const char* const begin = raw.data();
    const char* const end = begin + raw.size();
    // A UTF-8 byte-order mark at the start of the input is no part of its first line, as the game
    // file reader reads it; its bytes stay before the line.
    const char* at = begin + (raw.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0);
    std::size_t length = 0;
    while (at != end) {
        // The line is written after the carriage return that ends the one before it.
        const std::size_t textStart = lines.empty() ? 0 : length + 1;
        const char* contentEnd = nullptr;
        const std::size_t written = WriteGameTextLine(at, end, out + textStart, contentEnd);
        RawLine range{static_cast<std::size_t>(at - begin), static_cast<std::size_t>(contentEnd - begin), 0,
                      textStart};
        at = contentEnd;
        if (at != end) at += *at == '\r' && at + 1 != end && at[1] == '\n' ? 2 : 1;
        range.end = static_cast<std::size_t>(at - begin);
        if (written == 0) continue;
        if (!lines.empty()) out[length] = '\r';
        length = textStart + written;
        lines.push_back(range);
    }
    if (lines.empty()) {
        text.clear();
        return;
    }
    if (terminated) {
        // The terminator is the last word of the tidied line: the last run of bytes without blanks.
        const RawLine& last = lines.back();
        std::size_t wordEnd = last.contentEnd;
        while (raw[wordEnd - 1] == ' ' || raw[wordEnd - 1] == '\t') --wordEnd;
        std::size_t wordStart = wordEnd;
        while (wordStart > last.start && raw[wordStart - 1] != ' ' && raw[wordStart - 1] != '\t') --wordStart;
        IsTerminatorLine(raw.substr(wordStart, wordEnd - wordStart), terminatorLength);
    } else {
        out[length++] = '\r';
    }
    text.resize(length);
}

namespace {

// The line of the game text that holds position at: the last line that begins at or before it.
std::size_t LineAt(const std::vector<RawLine>& lines, std::size_t at) {
    const auto after =
        std::upper_bound(lines.begin(), lines.end(), at,
                         [](std::size_t a, const RawLine& line) { return a < line.textStart; });
    return static_cast<std::size_t>(after - lines.begin()) - 1;
}

// The text of game text line k, without its carriage return.
std::string_view TextLine(std::string_view text, const std::vector<RawLine>& lines, std::size_t k) {
    const std::size_t start = lines[k].textStart;
    std::size_t end = k + 1 < lines.size() ? lines[k + 1].textStart - 1 : text.size();
    if (end < start) end = start;
    return text.substr(start, end - start);
}

// One edit made in the bytes: the bytes [from, to) of raw become bytes.
struct ByteEdit {
    std::size_t from = 0;
    std::size_t to = 0;
    std::string bytes;
};

// The edit in the bytes, when it lies within one line and the bytes read back as the edited line; or
// an insertion of whole lines at the start of a line (after the line end of the line before it).
std::optional<ByteEdit> EditInBytes(std::string_view raw, const std::vector<RawLine>& lines,
                                    std::string_view text, const TextEdit& edit) {
    const std::size_t k = LineAt(lines, edit.at);
    const RawLine& line = lines[k];
    const std::size_t offset = edit.at - line.textStart;
    if (edit.length == 0 && offset == 0 && !edit.text.empty() && edit.text.back() == '\r') {
        // New lines before line k: after the line end of line k - 1, with that line end.
        const RawLine& previous = lines[k > 0 ? k - 1 : 0];
        std::string_view lineEnd = LineEndOf(raw, previous);
        if (lineEnd.empty()) lineEnd = LineEndOf(raw, lines.front());
        if (lineEnd.empty()) lineEnd = "\n";
        ByteEdit bytes;
        bytes.from = bytes.to = k > 0 ? previous.end : line.start;
        for (std::size_t at = 0; at < edit.text.size();) {
            const std::size_t end = edit.text.find('\r', at);
            const std::string_view newLine = std::string_view(edit.text).substr(at, end - at);
            if (!IsGameTextForm(newLine)) return std::nullopt;
            bytes.bytes.append(newLine).append(lineEnd);
            at = end + 1;
        }
        return bytes;
    }
    const std::string_view before = TextLine(text, lines, k);
    if (offset + edit.length > before.size() || edit.text.find('\r') != std::string::npos)
        return std::nullopt;
    const std::string_view content = raw.substr(line.start, line.contentEnd - line.start);
    std::vector<std::pair<std::size_t, std::size_t>> map;
    if (!MapTidied(content, before, map)) return std::nullopt;
    const std::size_t cut = offset < before.size() ? map[offset].first : map.back().second;
    const std::size_t resume = edit.length > 0 ? map[offset + edit.length - 1].second : cut;
    std::string after(before.substr(0, offset));
    after.append(edit.text).append(before.substr(offset + edit.length));
    std::string edited(content.substr(0, cut));
    edited.append(edit.text).append(content.substr(resume));
    if (GameTextLine(edited) != after) return std::nullopt;
    return ByteEdit{line.start + cut, line.start + resume, std::string(edit.text)};
}

}  // namespace

void ApplyTagEditsToBytes(std::string_view raw, const std::vector<RawLine>& lines, std::string_view text,
                          const TagEdits& edits, std::string& out) {
    if (edits.Edits.empty() || lines.empty()) {
        out.append(raw);
        return;
    }
    std::vector<ByteEdit> inBytes;
    inBytes.reserve(edits.Edits.size());
    bool exact = true;
    for (const TextEdit& edit : edits.Edits) {
        std::optional<ByteEdit> bytes = EditInBytes(raw, lines, text, edit);
        if (!bytes || (!inBytes.empty() && bytes->from < inBytes.back().to)) {
            exact = false;
            break;
        }
        inBytes.push_back(std::move(*bytes));
    }
    if (exact) {
        std::size_t written = 0;
        for (const ByteEdit& bytes : inBytes) {
            out.append(raw.substr(written, bytes.from - written));
            out.append(bytes.bytes);
            written = bytes.to;
        }
        out.append(raw.substr(written));
        return;
    }
    // The lines from the first edit to the last in the game text's form, each with the line end of
    // the first of them.
    const std::size_t first = LineAt(lines, edits.Edits.front().at);
    const TextEdit& lastEdit = edits.Edits.back();
    const std::size_t last = LineAt(lines, lastEdit.at + lastEdit.length);
    const std::size_t textFrom = lines[first].textStart;
    const std::size_t textTo = lines[last].textStart + TextLine(text, lines, last).size();
    std::string edited(text.substr(textFrom, textTo - textFrom));
    TagEdits shifted;
    for (const TextEdit& edit : edits.Edits)
        shifted.Edits.push_back({edit.at - textFrom, edit.length, edit.text});
    ApplyTagEdits(shifted, edited);
    std::string_view lineEnd = LineEndOf(raw, lines[first]);
    if (lineEnd.empty()) lineEnd = LineEndOf(raw, lines.front());
    if (lineEnd.empty()) lineEnd = "\n";
    out.append(raw.substr(0, lines[first].start));
    for (const char c : edited) {
        if (c == '\r') {
            out.append(lineEnd);
        } else {
            out.push_back(c);
        }
    }
    out.append(raw.substr(lines[last].contentEnd));
}

}  // namespace kelmarix
