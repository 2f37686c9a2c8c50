// OpeningLists.cpp
#include "convert/OpeningLists.h"

#include "convert/EcoSources.h"

namespace kelmarix {

// Reads the list with the reader of its detected layout and passes on an entry only when its code
// converts to the given form, its move text has no fault and every move converts to a notation
// token.
std::optional<std::vector<OpeningLine>> ReadOpeningLines(std::string_view content, CodeForm form) {
    const EcoLayout layout = DetectEcoLayout(content);
    if (layout == EcoLayout::Unknown) return std::nullopt;
    std::vector<OpeningLine> lines;
    for (const EcoSourceEntry& entry : ReadEcoSource(content, layout)) {
        const std::optional<std::string> code = HeadCode(entry.code, form);
        if (!code || !entry.fault.empty() || entry.moves.empty()) continue;
        OpeningLine line{*code, entry.name, {}};
        for (const std::string& move : entry.moves) {
            const std::optional<std::string> token = NotationToken(move);
            if (!token) break;
            line.moves.push_back(*token);
        }
        // A refused move ends the loop early: five moves with the third refused leave two tokens,
        // and the entry is dropped whole.
        if (line.moves.size() == entry.moves.size()) lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace kelmarix
