// Setting a tag of a game text: replaced, kept, filled in place, or inserted after a chosen tag.
#include "classify/TagEdit.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelmarix {
namespace {

struct Row {
    const char* name;
    std::string text;
    const char* value;
    bool replace;
    const char* after;
    TagEditOutcome outcome;
    std::string expected;
};

TEST(TagEditTest, ReplaceKeepFillOrInsert) {
    const std::string game = "[White \"A\"]\r[Opening \"Sicilian\"]\r[Result \"1-0\"]\r1.e4 c5 1-0";
    const std::vector<Row> rows = {
        {"inserted after the named tag", game, "Najdorf", false, "Opening", TagEditOutcome::Inserted,
         "[White \"A\"]\r[Opening \"Sicilian\"]\r[Variation \"Najdorf\"]\r[Result \"1-0\"]\r1.e4 c5 1-0"},
        {"inserted after the last tag without the named one", game, "Najdorf", false, "Nothing",
         TagEditOutcome::Inserted,
         "[White \"A\"]\r[Opening \"Sicilian\"]\r[Result \"1-0\"]\r[Variation \"Najdorf\"]\r1.e4 c5 1-0"},
        {"a value kept without replace", "[Variation \"Old\"]\r1.e4 *", "New", false, "",
         TagEditOutcome::Unchanged, "[Variation \"Old\"]\r1.e4 *"},
        {"a value replaced", "[Variation \"Old\"]\r1.e4 *", "New", true, "", TagEditOutcome::Replaced,
         "[Variation \"New\"]\r1.e4 *"},
        {"an empty value filled in place", "[Variation \"\"]\r1.e4 *", "New", false, "",
         TagEditOutcome::Replaced, "[Variation \"New\"]\r1.e4 *"},
        {"an equal value", "[Variation \"New\"]\r1.e4 *", "New", true, "", TagEditOutcome::Unchanged,
         "[Variation \"New\"]\r1.e4 *"},
        {"an empty value sets nothing", game, "", false, "Opening", TagEditOutcome::Unchanged, game},
        {"an empty value with replace removes the line", "[Variation \"Old\"]\r[Result \"*\"]\r1.e4 *", "",
         true, "", TagEditOutcome::Removed, "[Result \"*\"]\r1.e4 *"},
        {"an empty value with replace and no line", game, "", true, "", TagEditOutcome::Unchanged, game},
        {"no tag line", "1.e4 *", "New", false, "", TagEditOutcome::NoPlace, "1.e4 *"},
        {"nothing after the tags", "[White \"A\"]", "New", false, "", TagEditOutcome::NoPlace,
         "[White \"A\"]"},
        {"a value without its quote", "[Variation \"Old]\r1.e4 *", "New", true, "", TagEditOutcome::NoPlace,
         "[Variation \"Old]\r1.e4 *"},
    };
    for (const Row& row : rows) {
        std::string text = row.text;
        EXPECT_EQ(SetTag(text, "Variation", row.value, row.replace, row.after), row.outcome) << row.name;
        EXPECT_EQ(text, row.expected) << row.name;
    }
}

}  // namespace
}  // namespace kelmarix
