// OpeningName.h
// An opening name of the form "Opening: Variation, Sub" split into the three tags that other tools
// write (Opening, Variation, SubVariation). Both usual list styles have that form: "Sicilian:
// Najdorf, 6.Bg5" and "Sicilian Defense: Najdorf Variation, English Attack". The opening is what
// stands before the first colon, the variation what follows up to the first comma after it, and the
// sub-variation the rest; a name without a colon is the opening alone.
#pragma once

#include <string>
#include <string_view>

namespace kelmarix {

struct OpeningNameParts {
    std::string opening;
    std::string variation;     // empty when the name has none
    std::string subVariation;  // empty when the name has none
    bool operator==(const OpeningNameParts&) const = default;
};

OpeningNameParts SplitOpeningName(std::string_view name);

}  // namespace kelmarix
