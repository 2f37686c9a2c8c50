// Opening names split into Opening, Variation and SubVariation, in both usual list styles.
#include "classify/OpeningName.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelmarix {
namespace {

// Runs a table of names through SplitOpeningName and compares all three parts. Without a colon the
// name stays whole, comma included; after the colon only the first comma splits, so "Chigorin,
// 12.Nbd2" remains one part. Spaces around the parts are trimmed, and an empty name yields three
// empty parts.
TEST(OpeningNameTest, SplitAtTheFirstColonAndTheFirstCommaAfterIt) {
    const std::vector<std::pair<const char*, OpeningNameParts>> rows = {
        {"Sicilian: Najdorf, 6.Bg5", {"Sicilian", "Najdorf", "6.Bg5"}},
        {"Sicilian Defense: Najdorf Variation, English Attack",
         {"Sicilian Defense", "Najdorf Variation", "English Attack"}},
        {"Ruy Lopez: Closed, Chigorin, 12.Nbd2", {"Ruy Lopez", "Closed", "Chigorin, 12.Nbd2"}},
        {"French: Winawer", {"French", "Winawer", ""}},
        {"Queen's Gambit Declined", {"Queen's Gambit Declined", "", ""}},
        {"Bird, From Gambit", {"Bird, From Gambit", "", ""}},
        {"  Caro-Kann :  Advance ,  Short  ", {"Caro-Kann", "Advance", "Short"}},
        {"", {"", "", ""}},
    };
    for (const auto& [name, parts] : rows) EXPECT_EQ(SplitOpeningName(name), parts) << name;
}

}  // namespace
}  // namespace kelmarix
