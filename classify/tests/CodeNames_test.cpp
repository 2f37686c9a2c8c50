// The list's name for each code: the first line of the code, else the first of the codes that begin
// with it; read from the lines of a ply index and from those of the position rule alike.
#include "classify/CodeNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelmarix {
namespace {

// The lines in list order: a code named twice, a code only in extended forms that come out of
// order, a code with a line number behind a slash.
const std::vector<OpeningLine> kLines = {
    {"C44b", "Scotch Game", {}},
    {"B12", "Caro-Kann: Advance", {}},
    {"C44a", "Open Game: King's Knight", {}},
    {"B12", "Caro-Kann: Advance, Short", {}},
    {"C42/3", "Petrov: Classical Attack", {}},
};

LineIndex IndexOf(const std::vector<OpeningLine>& lines) {
    LineIndex index;
    for (const OpeningLine& line : lines) index.LineTexts.push_back("1.e4 >" + line.code + " " + line.name);
    return index;
}

TEST(CodeNamesTest, TheFirstLineOfTheCodeOrOfTheCodesBeginningWithIt) {
    struct Row {
        const char* code;
        bool ignoreLineCodes;
        bool openingOnly;
        const char* name;
    };
    const std::vector<Row> rows = {
        {"B12", false, false, "Caro-Kann: Advance"},
        {"C44b", false, false, "Scotch Game"},
        {"C44", false, false, "Scotch Game"},  // C44b comes first in the list
        {"C4", false, false, "Scotch Game"},
        {"B1", false, false, "Caro-Kann: Advance"},
        {"C42/3", false, false, "Petrov: Classical Attack"},
        {"C42", false, false, "Petrov: Classical Attack"},
        {"C42", true, false, "Petrov: Classical Attack"},
        {"C42/3", true, false, ""},  // the list's code is C42 once cut
        {"B12", false, true, "Caro-Kann"},
        {"C44a", false, true, "Open Game"},
        {"A00", false, false, ""},
        {"B12a", false, false, ""},
        {"", false, false, ""},
    };
    for (const Row& row : rows) {
        const CodeNames fromIndex = CodeNames::Of(IndexOf(kLines), row.ignoreLineCodes, row.openingOnly);
        const CodeNames fromLines = CodeNames::Of(kLines, row.ignoreLineCodes, row.openingOnly);
        EXPECT_EQ(fromIndex.NameOf(row.code), row.name) << row.code << " " << row.ignoreLineCodes;
        EXPECT_EQ(fromLines.NameOf(row.code), row.name) << row.code << " " << row.ignoreLineCodes;
    }
}

}  // namespace
}  // namespace kelmarix
