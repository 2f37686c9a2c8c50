// RawGameText.cpp
#include "stream/RawGameText.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "base/ByteSearch.h"
#include "base/MiscUnit.h"
#include "pgn/GameFile.h"

namespace kelmarix {
namespace {

// The end of the line that begins at from: the position of its line end (LF, CR LF, CR) and of the
// byte after it.
void FindLineEnd(std::string_view raw, std::size_t from, std::size_t& contentEnd, std::size_t& end) {
    const char* data = raw.data();
    const std::size_t size = raw.size();
    const std::size_t i =
        static_cast<std::size_t>(FindEitherByte(data + from, data + size, '\n', '\r') - data);
    contentEnd = i;
    if (i == size) {
        end = i;
    } else if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') {
        end = i + 2;
    } else {
        end = i + 1;
    }
}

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

// Whether a line goes into the game text: it holds a byte that tidying keeps (neither blank nor tab).
bool HoldsText(std::string_view content) {
    for (const char c : content) {
        if (c != ' ' && c != '\t') return true;
    }
    return false;
}

// The terminator of a line as read that holds text: its last word (the last run of bytes without
// blanks, as in the tidied line), tested as IsTerminatorLine tests it.
void TerminatorOfLine(std::string_view content, int& terminatorLength) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const char* wordEnd = content.data() + content.size();
    while (blank(wordEnd[-1])) --wordEnd;
    const char* word = wordEnd;
    while (word != content.data() && !blank(word[-1])) --word;
    IsTerminatorLine(std::string_view(word, static_cast<std::size_t>(wordEnd - word)), terminatorLength);
}

// Where the first line of raw begins: a UTF-8 byte-order mark at the start of the input is no part of
// it, as the game file reader reads it; its bytes stay before the line.
std::size_t FirstLineStart(std::string_view raw) {
    return raw.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

}  // namespace

void BuildGameText(std::string_view raw, bool terminated, std::string& text, int& terminatorLength) {
    terminatorLength = 0;
    // Each line's form is at most its characters and each carriage return takes the place of a line
    // end, so the text fits in the bytes and one carriage return after the last line.
    text.resize(raw.size() + 1);
    char* const out = text.data();
    const char* const begin = raw.data();
    const char* const end = begin + raw.size();
    const char* at = begin + FirstLineStart(raw);
    std::size_t length = 0;
    bool any = false;
    const char* lastStart = nullptr;  // the bytes of the last line that holds text
    const char* lastEnd = nullptr;
    while (at != end) {
        // The line is written after the carriage return that ends the one before it.
        const std::size_t textStart = any ? length + 1 : 0;
        const char* contentEnd = nullptr;
        const std::size_t written = WriteGameTextLine(at, end, out + textStart, contentEnd);
        const char* const start = at;
        at = contentEnd;
        if (at != end) at += *at == '\r' && at + 1 != end && at[1] == '\n' ? 2 : 1;
        if (written == 0) continue;
        if (any) out[length] = '\r';
        any = true;
        length = textStart + written;
        lastStart = start;
        lastEnd = contentEnd;
    }
    if (!any) {
        text.clear();
        return;
    }
    if (terminated) {
        TerminatorOfLine(std::string_view(lastStart, static_cast<std::size_t>(lastEnd - lastStart)),
                         terminatorLength);
    } else {
        out[length++] = '\r';
    }
    text.resize(length);
}

void MapGameTextLines(std::string_view raw, std::string_view text, std::size_t textEnd,
                      std::vector<RawLine>& lines) {
    lines.clear();
    // The lines of the game text are the lines of raw that hold text, in their order, each ended by
    // a carriage return but the last.
    std::size_t textAt = 0;
    std::size_t at = FirstLineStart(raw);
    while (at < raw.size() && textAt <= textEnd && textAt <= text.size()) {
        RawLine range{at, 0, 0, textAt};
        FindLineEnd(raw, at, range.contentEnd, range.end);
        at = range.end;
        if (!HoldsText(raw.substr(range.start, range.contentEnd - range.start))) continue;
        lines.push_back(range);
        const std::size_t lineEnd = FindByteIn(text, '\r', textAt);
        if (lineEnd == std::string_view::npos) break;
        textAt = lineEnd + 1;
    }
}

void BuildGameText(std::string_view raw, bool terminated, std::string& text, std::vector<RawLine>& lines,
                   int& terminatorLength) {
    BuildGameText(raw, terminated, text, terminatorLength);
    MapGameTextLines(raw, text, std::string_view::npos, lines);
}

namespace {

// Calls visit(index, content, lineEnd) for each line of bytes from at on, in order. A line's end is
// found before it is visited, so that the visit may write over the bytes before its line end.
template <class Visit>
std::size_t ForEachLine(std::string_view bytes, std::size_t at, Visit visit) {
    std::size_t index = 0;
    for (; at < bytes.size(); ++index) {
        std::size_t contentEnd = 0;
        std::size_t end = 0;
        FindLineEnd(bytes, at, contentEnd, end);
        visit(index, bytes.substr(at, contentEnd - at), bytes.substr(contentEnd, end - contentEnd));
        at = end;
    }
    return index;
}

// How a line comes back: as its form in the text with the usual line end (not noted), or noted.
enum class LineNote { None, End, Bytes, Blank };

LineNote NoteOf(std::string_view content, std::string_view lineEnd, std::string_view usualEnd) {
    if (!HoldsText(content)) return LineNote::Blank;
    if (!IsGameTextForm(content)) return LineNote::Bytes;
    return lineEnd == usualEnd ? LineNote::None : LineNote::End;
}

}  // namespace

bool BuildGameTextInPlace(std::string& bytes, BytesNotes& notes, int& terminatorLength,
                          std::size_t maxNoted) {
    const std::size_t first = FirstLineStart(bytes);
    std::string_view usualEnd;
    // What the notes would hold, before anything is changed.
    std::size_t noted = first;
    ForEachLine(bytes, first, [&](std::size_t index, std::string_view content, std::string_view lineEnd) {
        if (index == 0) usualEnd = lineEnd;
        const LineNote note = NoteOf(content, lineEnd, usualEnd);
        if (note == LineNote::None) return;
        noted += sizeof(BytesNotes::Line) + lineEnd.size() + (note == LineNote::End ? 0 : content.size());
    });
    if (noted > maxNoted) return false;

    terminatorLength = 0;
    notes.size = bytes.size();
    notes.mark.assign(bytes, 0, first);
    notes.usualEnd.assign(usualEnd);
    notes.lines.clear();
    notes.kept.clear();
    char* const s = bytes.data();
    std::size_t length = 0;  // of the text written
    bool any = false;
    notes.lineCount =
        ForEachLine(bytes, first, [&](std::size_t index, std::string_view content, std::string_view lineEnd) {
            const LineNote note = NoteOf(content, lineEnd, notes.usualEnd);
            const std::size_t keptAt = notes.kept.size();
            if (note == LineNote::Blank || note == LineNote::Bytes) notes.kept.append(content);
            if (note != LineNote::None) {
                notes.kept.append(lineEnd);
                notes.lines.push_back({index, note == LineNote::End ? 0 : content.size(),
                                       static_cast<std::uint8_t>(lineEnd.size()), note != LineNote::Blank,
                                       note != LineNote::End});
            }
            if (note == LineNote::Blank) return;
            TerminatorOfLine(content, terminatorLength);
            // The line is written after the carriage return that ends the one before it; both lie before
            // the line's line end.
            const std::size_t textStart = any ? length + 1 : 0;
            if (any) s[length] = '\r';
            any = true;
            if (note == LineNote::Bytes) {
                const char* const kept = notes.kept.data() + keptAt;
                const char* stop = nullptr;
                length = textStart + WriteGameTextLine(kept, kept + content.size(), s + textStart, stop);
            } else {
                std::memmove(s + textStart, content.data(), content.size());
                length = textStart + content.size();
            }
        });
    bytes.resize(length);
    return true;
}

void RestoreBytes(std::string& text, const BytesNotes& notes) {
    std::size_t textEnd = text.size();  // the end of the text's lines not yet given back
    text.resize(notes.size);
    char* const s = text.data();
    // From the last line back: each line's bytes begin at or after its form, so the forms before it
    // are still as they were.
    std::size_t written = notes.size;
    std::size_t keptEnd = notes.kept.size();
    std::size_t next = notes.lines.size();
    for (std::size_t index = notes.lineCount; index-- > 0;) {
        const BytesNotes::Line* note =
            next > 0 && notes.lines[next - 1].index == index ? &notes.lines[--next] : nullptr;
        std::size_t formStart = textEnd;
        if (note == nullptr || note->inText) {
            const void* cr = textEnd > 0 ? ::memrchr(s, '\r', textEnd) : nullptr;
            formStart = cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - s) + 1 : 0;
        }
        std::string_view end = notes.usualEnd;
        std::size_t length = textEnd - formStart;
        const char* from = s + formStart;
        if (note != nullptr) {
            keptEnd -= note->endLength;
            end = std::string_view(notes.kept).substr(keptEnd, note->endLength);
            if (note->ownContent) {
                keptEnd -= note->contentLength;
                length = note->contentLength;
                from = notes.kept.data() + keptEnd;
            }
        }
        const std::size_t start = written - end.size() - length;
        std::memmove(s + start, from, length);
        std::memcpy(s + start + length, end.data(), end.size());
        written = start;
        if (note == nullptr || note->inText) textEnd = formStart > 0 ? formStart - 1 : 0;
    }
    std::memcpy(s, notes.mark.data(), notes.mark.size());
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
    const std::size_t end = text.find('\r', start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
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

namespace {

// The edits made in the bytes, in the order of their positions: each edit in its own line where the
// bytes read back as the edited text; otherwise one edit that writes the lines from the first edited
// to the last in the game text's form, each with the line end of the first of them.
std::vector<ByteEdit> ByteEditsOf(std::string_view raw, const std::vector<RawLine>& lines,
                                  std::string_view text, const TagEdits& edits) {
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
    if (exact) return inBytes;
    inBytes.clear();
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
    ByteEdit bytes{lines[first].start, lines[last].contentEnd, {}};
    for (const char c : edited) {
        if (c == '\r') {
            bytes.bytes.append(lineEnd);
        } else {
            bytes.bytes.push_back(c);
        }
    }
    inBytes.push_back(std::move(bytes));
    return inBytes;
}

}  // namespace

std::size_t TagEditsEnd(const TagEdits& edits) {
    std::size_t end = 0;
    for (const TextEdit& edit : edits.Edits) end = std::max(end, edit.at + edit.length);
    return end;
}

void ApplyTagEditsToBytes(std::string_view raw, const std::vector<RawLine>& lines, std::string_view text,
                          const TagEdits& edits, std::string& out) {
    if (edits.Edits.empty() || lines.empty()) {
        out.append(raw);
        return;
    }
    std::size_t written = 0;
    for (const ByteEdit& bytes : ByteEditsOf(raw, lines, text, edits)) {
        out.append(raw.substr(written, bytes.from - written));
        out.append(bytes.bytes);
        written = bytes.to;
    }
    out.append(raw.substr(written));
}

void ApplyTagEditsInPlace(std::string& raw, const std::vector<RawLine>& lines, std::string_view text,
                          const TagEdits& edits) {
    if (edits.Edits.empty() || lines.empty()) return;
    const std::vector<ByteEdit> inBytes = ByteEditsOf(raw, lines, text, edits);
    // From the last edit back, so that the positions of the earlier ones still hold.
    for (auto bytes = inBytes.rbegin(); bytes != inBytes.rend(); ++bytes)
        raw.replace(bytes->from, bytes->to - bytes->from, bytes->bytes);
}

}  // namespace kelmarix
