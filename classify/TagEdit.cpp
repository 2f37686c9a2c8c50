// TagEdit.cpp
#include "classify/TagEdit.h"

#include <algorithm>
#include <vector>

namespace kelmarix {
namespace {

// Computes tag edits as positions in a game text that is itself left unchanged. TagLines splits
// off the leading tag lines, FindTagLine picks the first with the wanted tag, and TagEditFor turns
// the outcome into a replacement, a removal or an insertion. AddTagEdit then places such an edit
// by position among those already in the list.
constexpr char kLineEnd = '\r';

struct TextLine {
    std::size_t start = 0;
    std::size_t end = 0;  // the carriage return after it, or the end of the content
};

// Without a NUL the whole text is content. The view starts where the text does, so positions found
// in it hold for both.
std::string_view ContentOf(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

std::vector<TextLine> TagLines(std::string_view content) {
    std::vector<TextLine> lines;
    std::size_t at = 0;
    // The first line that does not start with "[" ends the search, so brackets among the moves are
    // not taken for tags.
    while (at < content.size() && content[at] == '[') {
        std::size_t end = content.find(kLineEnd, at);
        if (end == std::string_view::npos) end = content.size();
        lines.push_back({at, end});
        at = end + 1;
    }
    return lines;
}

// The blank and quote after the name keep a tag from matching a longer one: "White" does not find
// a "WhiteElo" line.
std::string Prefix(std::string_view tag) {
    return "[" + std::string(tag) + " \"";
}

std::optional<TextLine> FindTagLine(std::string_view content, std::string_view tag) {
    const std::string prefix = Prefix(tag);
    for (const TextLine& line : TagLines(content)) {
        if (content.substr(line.start, line.end - line.start).starts_with(prefix)) return line;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::size_t> AfterTagLine(std::string_view gameText, std::string_view tag) {
    const std::string_view content = ContentOf(gameText);
    const std::optional<TextLine> line = FindTagLine(content, tag);
    if (!line || line->end >= content.size()) return std::nullopt;
    return line->end + 1;
}

std::optional<TextEdit> TagEditFor(std::string_view gameText, std::string_view tag, std::string_view value,
                                   bool replace, std::optional<std::size_t> insertAt) {
    const std::string_view content = ContentOf(gameText);
    if (const std::optional<TextLine> line = FindTagLine(content, tag)) {
        if (value.empty()) {
            // The line goes with the carriage return after it; the last line of a text is never a tag.
            if (!replace || line->end >= content.size()) return std::nullopt;
            return TextEdit{line->start, line->end + 1 - line->start, ""};
        }
        const std::size_t valueAt = line->start + Prefix(tag).size();
        const std::size_t quote = content.find('"', valueAt);
        if (quote == std::string_view::npos || quote > line->end) return std::nullopt;
        const std::string_view old = content.substr(valueAt, quote - valueAt);
        // A value of blanks alone counts as empty and is filled in even without replace.
        const bool empty = old.find_first_not_of(' ') == std::string_view::npos;
        if (old == value || (!replace && !empty)) return std::nullopt;
        return TextEdit{valueAt, old.size(), std::string(value)};
    }
    if (value.empty() || !insertAt || *insertAt > content.size()) return std::nullopt;
    return TextEdit{*insertAt, 0, Prefix(tag) + std::string(value) + "\"]" + kLineEnd};
}

void AddTagEdit(TagEdits& edits, TextEdit edit) {
    // After every edit that starts before it or, for an insertion, at its position.
    const auto place = std::find_if(edits.Edits.begin(), edits.Edits.end(), [&](const TextEdit& other) {
        // An insertion goes behind everything already at its position, so two tags inserted at 40
        // keep the order of the calls. A replacement at 40 also goes behind an insertion there,
        // but ahead of another edit that removes text.
        return other.at > edit.at || (other.at == edit.at && edit.length > 0 && other.length > 0);
    });
    edits.Edits.insert(place, std::move(edit));
}

}  // namespace kelmarix
