// OptionTable_test.cpp
#include "classify/OptionTable.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace kelmarix {
namespace {

TEST(OptionTable, EveryRowIsWhole) {
    std::set<std::string_view> names;
    std::set<std::string_view> keywords;
    std::set<char> letters;
    for (const OptionSpec& option : ClassificationOptions()) {
        SCOPED_TRACE(std::string(option.name));
        EXPECT_TRUE(names.insert(option.name).second);
        if (!option.python.empty()) {
            EXPECT_TRUE(keywords.insert(option.python).second);
        }
        if (option.shortName != 0) {
            EXPECT_TRUE(letters.insert(option.shortName).second);
        }
        EXPECT_EQ(FindOption(option.name), &option);
        EXPECT_FALSE(option.help.empty());
        EXPECT_FALSE(option.help.ends_with("\n"));
        EXPECT_TRUE(option.command || !option.library.empty()) << "an option that nothing takes";
        EXPECT_EQ(option.valueName.empty(), option.type == OptionType::Flag);
        switch (option.type) {
            case OptionType::Flag:
                EXPECT_TRUE(option.defaultValue.empty() || option.defaultValue == "on");
                break;
            case OptionType::Choice:
                ASSERT_GE(option.values.size(), 2u);
                EXPECT_EQ(ChoiceOf(option, option.defaultValue), 0)
                    << "the enum's first value is the default";
                break;
            case OptionType::Count:
                EXPECT_LE(option.minimum, option.maximum);
                EXPECT_FALSE(option.unit.empty());
                EXPECT_TRUE(CountOf(option, option.defaultValue).has_value());
                break;
            case OptionType::TagName:
                EXPECT_TRUE(ValidTagName(option.defaultValue));
                break;
        }
    }
    EXPECT_EQ(FindOption("no-such-option"), nullptr);
}

TEST(OptionTable, ChoicesAndCounts) {
    struct Row {
        const char* option;
        const char* given;
        std::optional<int> value;
    };
    const Row rows[] = {
        {"assign", "missing", 0},
        {"assign", "fill", 1},
        {"assign", "always", 2},
        {"assign", "none", 3},
        {"assign", "Missing", std::nullopt},
        {"assign", "", std::nullopt},
        {"match", "ply", 0},
        {"match", "position", 1},
        {"match", "plies", std::nullopt},
        {"max-plies", "1", 1},
        {"max-plies", "040", 40},
        {"max-plies", "400", 400},
        {"max-plies", "0", std::nullopt},
        {"max-plies", "401", std::nullopt},
        {"max-plies", "0400", std::nullopt},
        {"max-plies", "-1", std::nullopt},
        {"max-plies", "", std::nullopt},
        {"jobs", "0", 0},
        {"jobs", "0000", 0},
        {"jobs", "1024", 1024},
        {"jobs", "1025", std::nullopt},
        {"jobs", "01024", std::nullopt},
        {"jobs", "+2", std::nullopt},
        {"jobs", "2 ", std::nullopt},
    };
    for (const Row& row : rows) {
        const OptionSpec& option = OptionNamed(row.option);
        const std::optional<int> got =
            option.type == OptionType::Choice ? ChoiceOf(option, row.given) : CountOf(option, row.given);
        EXPECT_EQ(got, row.value) << row.option << " " << row.given;
    }
    const struct {
        const char* option;
        long long n;
        bool valid;
    } counts[] = {{"max-plies", 0, false},   {"max-plies", 1, true}, {"max-plies", 400, true},
                  {"max-plies", 401, false}, {"jobs", 0, true},      {"jobs", -1, false},
                  {"jobs", 1024, true},      {"jobs", 1025, false},  {"jobs", 1LL << 40, false}};
    for (const auto& count : counts)
        EXPECT_EQ(CountValid(OptionNamed(count.option), count.n), count.valid)
            << count.option << " " << count.n;
}

TEST(OptionTable, Errors) {
    const struct {
        const char* option;
        const char* what;
        const char* given;
        const char* error;
    } rows[] = {
        {"assign", "--assign", "x", "--assign takes missing, fill, always or none, not x"},
        {"match", "match", "y", "match takes ply or position, not y"},
        {"max-plies", "maxPlies", "0", "maxPlies takes a number of plies from 1 to 400, not 0"},
        {"jobs", "-j", "\"2000\"",
         "-j takes a number of threads from 1 to 1024, or 0 for one per core, not \"2000\""},
        {"code-tag", "--code-tag", "1x",
         "--code-tag takes a tag name of 1 to 28 letters, digits or underscores, a letter first, and none of "
         "the "
         "Seven Tag Roster, FEN or SetUp, not \"1x\""},
        {"hash", "--hash", "yes", "--hash takes no value"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(OptionValueError(OptionNamed(row.option), row.what, row.given), row.error) << row.option;
}

TEST(OptionTable, TagNames) {
    const struct {
        std::string name;
        bool valid;
    } rows[] = {{"ECO", true},  {"NIC", true},
                {"A_1", true},  {std::string(28, 'a'), true},
                {"", false},    {std::string(29, 'a'), false},
                {"1A", false},  {"_A", false},
                {"A-B", false}, {"white", false},
                {"FEN", false}, {"setup", false}};
    for (const auto& row : rows) EXPECT_EQ(ValidTagName(row.name), row.valid) << row.name;
}

TEST(OptionTable, HelpLines) {
    const struct {
        const char* option;
        std::string lines;
    } rows[] = {
        {"hash", "      --hash               pre-check hashes in the condensed table (the same results)\n"},
        {"max-plies",
         "      --max-plies N        with --match position, the game's first N plies (default 40)\n"},
        {"jobs",
         "  -j, --jobs N             classify on N threads, 1 to 1024 (default, and 0: one per core); the\n"
         "                           output, report and summary are the same for every N\n"},
        {"ignore-line-codes",
         "      --ignore-line-codes  cut a line's code at its first \"/\" (C42/3 gives C42)\n"},
    };
    for (const auto& row : rows) EXPECT_EQ(OptionHelp(OptionNamed(row.option)), row.lines) << row.option;
}

}  // namespace
}  // namespace kelmarix
