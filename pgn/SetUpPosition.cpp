// SetUpPosition.cpp
#include "pgn/SetUpPosition.h"

#include <string>
#include <vector>

#include "base/ByteSearch.h"

namespace kelmarix {
namespace {

// Decides from a game's tag section whether its FEN value departs from the initial position, by
// finding the tag at a line start, splitting its value into fields and comparing the first three.
constexpr std::string_view kFenPrefix = "[FEN \"";

std::vector<std::string_view> Fields(std::string_view value) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < value.size()) {
        while (at < value.size() && (value[at] == ' ' || value[at] == '\t')) ++at;
        const std::size_t start = at;
        while (at < value.size() && value[at] != ' ' && value[at] != '\t') ++at;
        // False only after trailing blanks, where start already equals the end; the views point
        // into the caller's text.
        if (at > start) fields.push_back(value.substr(start, at - start));
    }
    return fields;
}

}  // namespace

bool StartsFromSetUpPosition(std::string_view tagSection) {
    // A tag starts a line (the section's lines are joined by carriage returns).
    std::size_t at = 0;
    for (;;) {
        at = FindTextIn(tagSection, kFenPrefix, at);
        if (at == std::string_view::npos) return false;
        if (at == 0 || tagSection[at - 1] == '\r' || tagSection[at - 1] == '\n') break;
        // A match inside a line, such as in another tag's value, is passed over by one character.
        ++at;
    }
    const std::size_t start = at + kFenPrefix.size();
    const std::size_t end = tagSection.find('"', start);
    // Without a closing quote the value runs to the end of the section.
    const std::string_view value =
        tagSection.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const std::vector<std::string_view> fields = Fields(value);
    if (fields.empty()) return false;  // an empty FEN value sets nothing up
    if (fields[0] != kInitialPlacement) return true;
    // Missing fields count as initial, so a bare placement can give false; later fields are never
    // compared.
    if (fields.size() > 1 && fields[1] != "w") return true;
    // Compared as text, so "KQ" or a reordered "QKqk" gives true.
    if (fields.size() > 2 && fields[2] != "KQkq") return true;
    return false;
}

}  // namespace kelmarix
