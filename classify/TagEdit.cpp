// TagEdit.cpp
#include "classify/TagEdit.h"

#include <vector>

namespace kelmarix {
namespace {

constexpr char kLineEnd = '\r';

struct TextLine {
    std::size_t start = 0;
    std::size_t end = 0;  // the carriage return after it, or the end of the content
};

std::vector<TextLine> TagLines(std::string_view content) {
    std::vector<TextLine> lines;
    std::size_t at = 0;
    while (at < content.size() && content[at] == '[') {
        std::size_t end = content.find(kLineEnd, at);
        if (end == std::string_view::npos) end = content.size();
        lines.push_back({at, end});
        at = end + 1;
    }
    return lines;
}

std::string Prefix(std::string_view tag) {
    return "[" + std::string(tag) + " \"";
}

}  // namespace

TagEditOutcome SetTag(std::string& gameText, std::string_view tag, std::string_view value, bool replace,
                      std::string_view after) {
    if (value.empty() && !replace) return TagEditOutcome::Unchanged;
    const std::string_view content = std::string_view(gameText).substr(0, gameText.find('\0'));
    const std::vector<TextLine> lines = TagLines(content);
    const std::string prefix = Prefix(tag);
    for (const TextLine& line : lines) {
        const std::string_view text = content.substr(line.start, line.end - line.start);
        if (!text.starts_with(prefix)) continue;
        if (value.empty()) {
            // The line and the carriage return after it (or, for the last line, the one before it).
            const bool last = line.end >= content.size();
            const std::size_t from = last && line.start > 0 ? line.start - 1 : line.start;
            gameText.erase(from, (last ? line.end : line.end + 1) - from);
            return TagEditOutcome::Removed;
        }
        const std::size_t valueAt = line.start + prefix.size();
        const std::size_t quote = content.find('"', valueAt);
        if (quote == std::string_view::npos || quote > line.end) return TagEditOutcome::NoPlace;
        const std::string_view old = content.substr(valueAt, quote - valueAt);
        if (old == value || (!replace && old.find_first_not_of(' ') != std::string_view::npos)) {
            return TagEditOutcome::Unchanged;
        }
        gameText.replace(valueAt, quote - valueAt, value);
        return TagEditOutcome::Replaced;
    }
    if (value.empty()) return TagEditOutcome::Unchanged;
    const TextLine* place = lines.empty() ? nullptr : &lines.back();
    const std::string afterPrefix = Prefix(after);
    for (const TextLine& line : lines) {
        if (!after.empty() && content.substr(line.start, line.end - line.start).starts_with(afterPrefix)) {
            place = &line;
        }
    }
    if (place == nullptr || place->end >= content.size()) return TagEditOutcome::NoPlace;
    gameText.insert(place->end + 1, prefix + std::string(value) + "\"]" + kLineEnd);
    return TagEditOutcome::Inserted;
}

}  // namespace kelmarix
