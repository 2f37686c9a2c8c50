// The line editor: typing under a text changes it character by character.
#include "console/LineEditor.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "console/ScriptedConsole.h"
#include "console/TerminalConsole.h"
#include "console/Termination.h"

namespace kelmarix {
namespace {

// Runs one whole editing session and returns the text it leaves. Each element of typed is one
// answer, so {"d", " x"} makes three reads with the Enter added here. Both arguments are copies,
// so a table row keeps its values. The check on the lines left catches an editor that returns
// before it has used every answer, which a comparison of the final text alone could miss.
std::string Edit(std::string text, std::vector<std::string> typed, const std::string& label = "Line Master") {
    typed.push_back("");  // Enter accepts
    ScriptedConsole console(std::move(typed));
    EditField(console, label, text);
    EXPECT_EQ(console.LinesLeft(), 0u) << "the editor stopped early";
    return text;
}

// Each typed character acts on the one above it: a blank keeps it, an asterisk blanks it, anything
// else replaces it. So "abc.d" under "ECOMast.txt" covers five characters and leaves
// "abc.dst.txt". A dot followed by three characters is taken as a whole new name instead, so
// "ab.def" drops the longer old text. A restore goes back to the value at entry, not to the
// previous pass: "x" and then nine asterisks give "Trial.txt", not "xrial.txt".
TEST(EditField, Changes) {
    struct Row {
        std::string name, text;
        std::vector<std::string> typed;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"Enter keeps the text", "ECOMast.txt", {}, "ECOMast.txt"},
        {"one letter in the first column", "ECOMast.txt", {"d"}, "dCOMast.txt"},
        {"a whole new name with extension", "ECOMast.txt", {"New.txt"}, "New.txt"},
        {"blanks over the whole text restore it", "ECOMast.txt", {std::string(11, ' ')}, "ECOMast.txt"},
        {"letters replace the start", "ECOMast.txt", {"abc"}, "abcMast.txt"},
        {"an asterisk blanks a character", "ECOMast.txt", {"  *"}, "EC Mast.txt"},
        {"asterisks shorten", "ECOMast.txt", {"       ****"}, "ECOMast"},
        {"trailing blanks act as asterisks", "ECOMast.txt", {"       x   "}, "ECOMastx"},
        {"longer answer extends", "Trial.txt", {"         x"}, "Trial.txtx"},
        {"a name with a dot, not shorter than the text, underwrites", "a.txt", {"b.pgn"}, "b.pgn"},
        {"a dot elsewhere does not replace", "ECOMast.txt", {"x.y"}, "x.yMast.txt"},
        {"three characters after the dot replace a longer text", "ECOMast.txt", {"ab.def"}, "ab.def"},
        {"one character after the dot only underwrites", "ECOMast.txt", {"abc.d"}, "abc.dst.txt"},
        {"changes accumulate over passes", "ECOMast.txt", {"d", " x"}, "dxOMast.txt"},
        {"asterisks everywhere restore the entry value", "Trial.txt", {"x", "*********"}, "Trial.txt"},
        {"a tab becomes a blank", "ECOMast.txt", {"  \t"}, "EC Mast.txt"},
        {"8-bit characters are kept",
         "ECOMast.txt",
         {"\xe9"},
         "\xe9"
         "COMast.txt"},
        {"an empty text takes the typed name", "", {"New.txt"}, "New.txt"},
        {"an answer longer than 63 is cut", "a", {std::string(70, 'z')}, std::string(63, 'z')},
        {"a lone blank over a short text restores it", "x", {" "}, "x"},
    };
    for (const Row& row : rows) EXPECT_EQ(Edit(row.text, row.typed), row.expected) << row.name;
}

TEST(EditField, SingleCharacterAnswersEndTheEditor) {
    struct Row {
        std::string typed, expected;
    };
    // Alone on the line, these characters are not edits: each becomes the entire text, with q
    // raised to upper case, and the editor returns without waiting for Enter. An asterisk inside a
    // longer answer still blanks a single character.
    const std::vector<Row> rows = {{"*", "*"}, {"Q", "Q"}, {"q", "Q"}};
    for (const Row& row : rows) {
        // The first answer changes the text to "dCOMast.txt", which shows that the second discards
        // earlier changes too. The line "unread" must remain, as proof that nothing is read after
        // it.
        ScriptedConsole console({"d", row.typed, "unread"});
        std::string text = "ECOMast.txt";
        EditField(console, "Line Master", text);
        EXPECT_EQ(text, row.expected) << row.typed;
        EXPECT_EQ(console.LinesLeft(), 1u) << row.typed;
    }
}

TEST(EditField, Transcript) {
    ScriptedConsole console({"d", ""});
    std::string text = "ECOMast.txt";
    EditField(console, "File", text);
    // The heading appears once, and the reminder about Enter starts with the second pass. " File >
    // " and the answer prompt are both eight characters wide, so a typed character stands directly
    // under the one it changes.
    EXPECT_EQ(console.Transcript(),
              "\n"
              " Underwrite with changes or press Enter to accept.\n"
              "\n"
              " File > ECOMast.txt\n"
              "      > d\n"
              "\n"
              " File > dCOMast.txt (press Enter if ok)\n"
              "      > \n");
}

TEST(EditField, EmptyLabelStillIndentsTheAnswer) {
    ScriptedConsole console({""});
    std::string text = "a.txt";
    EditField(console, "", text);
    // Without a label the text line has two blanks before its mark and the answer line has three.
    // The heading comes first in the transcript, hence a search instead of a full comparison.
    EXPECT_NE(console.Transcript().find("\n  > a.txt\n   > \n"), std::string::npos) << console.Transcript();
}

TEST(EditField, HintsInPassesThreeFiveAndSevenOnly) {
    const std::string asterisks = " (use asterisks (*) to blank-out, delete, collapse, and shorten)";
    const std::string spaces = " (fill the entire field with spaces to restore the original text)";
    // Nine changes and a closing Enter make ten passes, enough to see that the hints stop after
    // the seventh. Typing "x" again and again leaves "xrial.txt", so the text itself plays no
    // part.
    std::vector<std::string> typed(9, "x");
    typed.push_back("");
    ScriptedConsole console(typed);
    std::string text = "Trial.txt";
    EditField(console, "Name", text);

    // Split the transcript into passes at each line showing the text.
    std::vector<std::string> passes;
    const std::string transcript = console.Transcript();
    std::size_t at = 0;
    while (true) {
        const std::size_t next = transcript.find(" Name > ", at);
        passes.push_back(transcript.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) break;
        // The search has to resume past the start of this match, or it would find the same place
        // for ever. The piece loses only the leading blank of its text line.
        at = next + 1;
    }
    ASSERT_EQ(passes.size(), 11u) << transcript;  // the heading, then ten passes
    for (std::size_t pass = 1; pass <= 10; ++pass) {
        // The hints of a pass stand just before its text line, so at the end of the previous piece.
        const std::string& before = passes[pass - 1];
        const bool firstHint = before.find(asterisks) != std::string::npos;
        const bool secondHint = before.find(spaces) != std::string::npos;
        EXPECT_EQ(firstHint, pass == 3 || pass == 5 || pass == 7) << "pass " << pass;
        EXPECT_EQ(secondHint, pass == 5 || pass == 7) << "pass " << pass;
    }
    // When both hints appear, the one on asterisks comes first and a blank line separates them
    // from the text.
    EXPECT_NE(transcript.find("\n" + asterisks + "\n" + spaces + "\n\n Name > "), std::string::npos);
}

TEST(EditField, EndOfInputEndsTheProgram) {
    // There is one answer and no Enter after it, so the second pass meets the end of the input.
    // The exit must travel out of EditField as an exception with code 0.
    std::istringstream in("d\n");
    std::ostringstream out;
    TerminalConsole console(in, out, false, false);
    std::string text = "ECOMast.txt";
    try {
        EditField(console, "Line Master", text);
        FAIL() << "returned at the end of input";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.exitCode, 0);
    }
}

}  // namespace
}  // namespace kelmarix
