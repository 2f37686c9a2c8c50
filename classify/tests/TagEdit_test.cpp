// The edits that set a tag of a game text: replaced, kept, filled in place, removed or inserted, made
// together with the assignment's edits.
#include "classify/TagEdit.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelmarix {
namespace {

// Runs the tag edits over small game texts and compares the whole resulting text, so a stray
// change elsewhere also fails. Each table case asks for one edit of the Variation tag, collects it
// if there is one, applies the collection to a copy and checks the outcome. A second test mixes
// edits already in the collection with added ones, because insertions that share an offset depend
// on the order in which they were added.
struct Row {
    const char* name;
    std::string text;
    const char* value;
    bool replace;
    // Offset in text for a new tag line; nullopt forbids insertion. Cases whose text already has
    // the tag pass 0 and expect nothing there, so an existing line wins over the offset.
    std::optional<std::size_t> insertAt;
    std::string expected;  // the text once the edit is made
};

TEST(TagEditTest, ReplaceKeepFillRemoveOrInsert) {
    const std::string game = "[White \"A\"]\r[Opening \"Sicilian\"]\r[Result \"1-0\"]\r1.e4 c5 1-0";
    const std::optional<std::size_t> afterOpening = AfterTagLine(game, "Opening");
    // The offset is that of the next line's first character: 12 characters of the White line plus
    // 21 of the Opening line, carriage returns included, give 33.
    ASSERT_EQ(afterOpening, game.find("[Result"));
    const std::vector<Row> rows = {
        {"inserted at the place given", game, "Najdorf", false, afterOpening,
         "[White \"A\"]\r[Opening \"Sicilian\"]\r[Variation \"Najdorf\"]\r[Result \"1-0\"]\r1.e4 c5 1-0"},
        {"no place, no insertion", game, "Najdorf", false, std::nullopt, game},
        {"a value kept without replace", "[Variation \"Old\"]\r1.e4 *", "New", false, 0,
         "[Variation \"Old\"]\r1.e4 *"},
        {"a value replaced", "[Variation \"Old\"]\r1.e4 *", "New", true, 0, "[Variation \"New\"]\r1.e4 *"},
        {"an empty value filled in place", "[Variation \"\"]\r1.e4 *", "New", false, 0,
         "[Variation \"New\"]\r1.e4 *"},
        {"an equal value", "[Variation \"New\"]\r1.e4 *", "New", true, 0, "[Variation \"New\"]\r1.e4 *"},
        {"an empty value sets nothing", game, "", false, afterOpening, game},
        {"an empty value with replace removes the line", "[Variation \"Old\"]\r[Result \"*\"]\r1.e4 *", "",
         true, 0, "[Result \"*\"]\r1.e4 *"},
        {"a value without its quote", "[Variation \"Old]\r1.e4 *", "New", true, 0,
         "[Variation \"Old]\r1.e4 *"},
    };
    for (const Row& row : rows) {
        TagEdits edits;
        // No edit leaves the collection empty, and applying it must then return the text
        // unchanged.
        if (std::optional<TextEdit> edit =
                TagEditFor(row.text, "Variation", row.value, row.replace, row.insertAt)) {
            AddTagEdit(edits, std::move(*edit));
        }
        std::string text = row.text;
        ApplyTagEdits(edits, text);
        EXPECT_EQ(text, row.expected) << row.name;
    }
    EXPECT_FALSE(AfterTagLine(game, "Variation"));
    // A tag line without a carriage return after it offers no place to insert, even though the tag
    // is there.
    EXPECT_FALSE(AfterTagLine("[Opening \"x\"]", "Opening"));
}

TEST(TagEditTest, InsertionsAtOnePlaceKeepTheirOrder) {
    const std::string game = "[Result \"1-0\"]\r[ECO \"A00\"]\r1.e4 c5 1-0";
    TagEdits edits;
    const std::size_t at = *AfterTagLine(game, "Result");
    edits.Edits.push_back({at, 0, "[Opening \"Sicilian\"]\r"});                // the assignment's
    // Offsets count in the unedited text: the insertions are at 15 and this replacement at 21,
    // however much text goes in before it.
    edits.Edits.push_back({game.find("A00"), 3, "B90"});                       // the assignment's
    AddTagEdit(edits, *TagEditFor(game, "Variation", "Najdorf", false, at));   // after the opening
    AddTagEdit(edits, *TagEditFor(game, "SubVariation", "6.Bg5", false, at));  // after the variation
    std::string text = game;
    ApplyTagEdits(edits, text);
    EXPECT_EQ(text,
              "[Result \"1-0\"]\r[Opening \"Sicilian\"]\r[Variation \"Najdorf\"]\r[SubVariation \"6.Bg5\"]\r"
              "[ECO \"B90\"]\r1.e4 c5 1-0");
}

}  // namespace
}  // namespace kelmarix
