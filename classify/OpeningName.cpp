// OpeningName.cpp
#include "classify/OpeningName.h"

namespace kelmarix {
namespace {

// Cuts a name at its first colon and the rest at the first comma after it; each piece passes
// through Trimmed, so one made only of blanks comes out empty.
std::string Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

OpeningNameParts SplitOpeningName(std::string_view name) {
    OpeningNameParts parts;
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) {
        parts.opening = Trimmed(name);
        return parts;
    }
    parts.opening = Trimmed(name.substr(0, colon));
    const std::string_view rest = name.substr(colon + 1);
    const std::size_t comma = rest.find(',');
    // Without a comma the length is npos and the whole rest is taken. Later commas stay in the
    // sub-variation: "A: B, C, D" gives "B" and "C, D".
    parts.variation = Trimmed(rest.substr(0, comma));
    if (comma != std::string_view::npos) parts.subVariation = Trimmed(rest.substr(comma + 1));
    return parts;
}

}  // namespace kelmarix
