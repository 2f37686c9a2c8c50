// Code lists for selecting games (codes, prefixes, ranges, none) and the files of a split output.
#include "classify/CodeSelection.h"

#include <gtest/gtest.h>

#include <vector>

#include "classify/SplitNaming.h"

namespace kelmarix {
namespace {

// A list as the user writes it, a code to look up, and whether the list takes it. An empty code
// stands for a game without one.
struct SelectRow {
    const char* list;
    const char* code;
    bool in;
};

TEST(CodeSelectionTest, CodesPrefixesRangesAndNone) {
    const std::vector<SelectRow> rows = {
        {"C4", "C40", true},
        {"C4", "C49", true},
        {"C4", "C50", false},
        {"C4", "C4", true},
        {"B12", "B12a", true},
        {"B12a", "B12", false},
        {"B90-B99", "B90", true},
        {"B90-B99", "B95", true},
        {"B90-B99", "B99", true},
        {"B90-B99", "B99b", true},
        {"B90-B99", "B89", false},
        {"B90-B99", "C90", false},
        {"A-B", "B45", true},
        {"A-B", "C00", false},
        {"none", "", true},
        {"C4", "", false},
        {"C4,none", "", true},
        {"E9, B90-B99", "E97", true},
        {"E9, B90-B99", "D90", false},
        {"A00t", "A00t", true},
        {"A00t", "A00", false},
        {"E99b2", "E99b2", true},
        {"C42/3", "C42/3", true},
        {"C42/3", "C42", false},
        {"D", "D45", true},
        {"A00a-A00c", "A00b", true},
    };
    for (const SelectRow& row : rows) {
        std::string error;
        const std::optional<CodeSelection> selection = CodeSelection::Parse(row.list, error);
        ASSERT_TRUE(selection) << row.list << ": " << error;
        EXPECT_EQ(selection->Contains(row.code), row.in) << row.list << " / " << row.code;
    }
}

TEST(CodeSelectionTest, MalformedListsAreRefusedWithTheReason) {
    const std::string hint = " (a code is a letter A to E and digits: C4, B12, B12a, B90-B99)";
    const std::vector<std::pair<const char*, std::string>> rows = {
        {"", "an empty item in the code list \"\""},
        {"C4,,C5", "an empty item in the code list \"C4,,C5\""},
        {"B99-B90", "the range B99-B90 runs backwards"},
        {"B9-B99", "the range B9-B99 does not join two codes of one length"},
        {"B90-", "the range B90- does not join two codes of one length"},
        {"C4*", "\"C4*\" is not a code, a prefix, a range or none" + hint},
        {"foo", "\"foo\" is not a code, a prefix, a range or none" + hint},
        {"c4", "\"c4\" is not a code, a prefix, a range or none" + hint},
        {"F00", "\"F00\" is not a code, a prefix, a range or none" + hint},
        {"B12A", "\"B12A\" is not a code, a prefix, a range or none" + hint},
        {"C4a", "\"C4a\" is not a code, a prefix, a range or none" + hint},
        {"12", "\"12\" is not a code, a prefix, a range or none" + hint},
        {"Najdorf", "\"Najdorf\" is not a code, a prefix, a range or none" + hint},
        {"C4, nothing", "\"nothing\" is not a code, a prefix, a range or none" + hint},
        {"b90-b99", "\"b90-b99\" is not a code, a prefix, a range or none" + hint},
        {"B90-x", "\"B90-x\" is not a code, a prefix, a range or none" + hint},
        {"-B99", "the range -B99 does not join two codes of one length"},
    };
    for (const auto& [list, reason] : rows) {
        std::string error;
        EXPECT_FALSE(CodeSelection::Parse(list, error)) << list;
        EXPECT_EQ(error, reason) << list;
    }
}

// By code, the first three characters name the file, so B12a joins B12. Characters that do not
// belong in a name become underscores: "../x" is cut to "../" and gives "___". Without a code the
// split does not matter.
TEST(SplitNamingTest, OneFilePerCodeLetterOrVolume) {
    struct Row {
        const char* code;
        SplitBy by;
        const char* file;
    };
    const std::vector<Row> rows = {
        {"B12", SplitBy::Code, "B12.pgn"},       {"B12a", SplitBy::Code, "B12.pgn"},
        {"B12", SplitBy::Letter, "B.pgn"},       {"E99b2", SplitBy::Letter, "E.pgn"},
        {"A00", SplitBy::Volume, "A00-A99.pgn"}, {"A99", SplitBy::Volume, "A00-A99.pgn"},
        {"", SplitBy::Code, "unclassified.pgn"}, {"", SplitBy::Volume, "unclassified.pgn"},
        {"../x", SplitBy::Code, "___.pgn"},      {"C4/2", SplitBy::Code, "C4_.pgn"},
    };
    for (const Row& row : rows) EXPECT_EQ(SplitFileName(row.code, row.by), row.file) << row.code;
    EXPECT_EQ(ParseSplitBy("letter"), SplitBy::Letter);
    EXPECT_EQ(ParseSplitBy("volume"), SplitBy::Volume);
    EXPECT_EQ(ParseSplitBy("code"), SplitBy::Code);
    // An unknown word gives an empty result, not a default split.
    EXPECT_FALSE(ParseSplitBy("name"));
}

}  // namespace
}  // namespace kelmarix
