// The shared question routines.
#include "console/Prompts.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "console/ScriptedConsole.h"
#include "console/TerminalConsole.h"
#include "console/Termination.h"

namespace kelmarix {
namespace {

// After blanks and tabs in front, the first character alone decides: y in either case is yes, and
// other answers here, Enter included, are no. "Yo" is therefore yes and "nyes" is no.
TEST(AskYesNo, Answers) {
    struct Row {
        std::string typed;
        bool yes;
    };
    const std::vector<Row> rows = {
        {"y", true},    {"Y", true},     {"yes", true},   {"Yo", true}, {" y", true},
        {"\ty", true},  {"n", false},    {"x", false},    {"", false},  {"no", false},
        {"   ", false}, {"\xff", false}, {"nyes", false},
    };
    for (const Row& row : rows) {
        ScriptedConsole console({row.typed});
        // The caller writes the question; AskYesNo only reads the answer. The transcript would
        // show anything it added.
        console.Write(" Select the Tidy option? y/n > ");
        EXPECT_EQ(AskYesNo(console), row.yes) << "[" << row.typed << "]";
        EXPECT_EQ(console.Transcript(), " Select the Tidy option? y/n > " + row.typed + "\n");
        EXPECT_FALSE(console.Closed());
    }
}

// An answer beginning with q does not return to the caller. It closes the window and raises
// ProgramExit with code 0, and the next line stays unread.
TEST(AskYesNo, QuitEndsTheProgram) {
    for (const std::string typed : {"q", "Q", "quit", "qqqqqqqq"}) {
        ScriptedConsole console({typed, "unread"});
        try {
            AskYesNo(console);
            FAIL() << "[" << typed << "] returned";
        } catch (const ProgramExit& exit) {
            EXPECT_EQ(exit.exitCode, 0) << typed;
        }
        EXPECT_TRUE(console.Closed()) << typed;
        EXPECT_EQ(console.LinesLeft(), 1u) << typed;
    }
}

TEST(AskYesNo, KeepsThreeCharacters) {
    // "   y" keeps only its three blanks, and so is no.
    ScriptedConsole console({"   y"});
    EXPECT_FALSE(AskYesNo(console));
}

TEST(AskExistingFile, WritesTheMenu) {
    ScriptedConsole console({""});
    // The cursor is left in the middle of a line, and the menu has to move to a new one before its
    // first text.
    console.Write("before");
    EXPECT_EQ(AskExistingFile(console, "TrialOut.txt"), 'A');
    EXPECT_EQ(console.Transcript(),
              "before\n"
              " The file TrialOut.txt already exists\n"
              "\n"
              " Enter option...\n"
              "\n"
              "   a - append (default)\n"
              "   o - overwrite\n"
              "   c - cancel\n"
              " > \n");
}

// The result is always one of A, O and C in upper case. Enter or blanks choose the default,
// append. An unknown answer cancels, so a mistyped letter can't overwrite the file. That includes
// q, which ends the program in AskYesNo but not here. "  o" works because the letter is still
// within the first three characters.
TEST(AskExistingFile, Answers) {
    struct Row {
        std::string typed;
        char expected;
    };
    const std::vector<Row> rows = {
        {"", 'A'},          {"a", 'A'},   {"A", 'A'},   {"append", 'A'}, {"o", 'O'},
        {"overwrite", 'O'}, {"O", 'O'},   {"c", 'C'},   {"cancel", 'C'}, {"x", 'C'},
        {"q", 'C'},         {"  o", 'O'}, {"   ", 'A'}, {"\xe9", 'C'},
    };
    for (const Row& row : rows) {
        ScriptedConsole console({row.typed});
        EXPECT_EQ(AskExistingFile(console, "out.pgn"), row.expected) << "[" << row.typed << "]";
    }
}

TEST(PressEnterToContinue, DiscardsWhatWasTyped) {
    ScriptedConsole console({"anything at all", "next"});
    console.Write("text");
    PressEnterToContinue(console);
    EXPECT_EQ(console.Transcript(), "text\n Press Enter to continue... anything at all\n");
    // Exactly one line is consumed, so the answer to the following question is not swallowed.
    EXPECT_EQ(console.LinesLeft(), 1u);
}

TEST(BeepAndClear, ReachTheConsole) {
    ScriptedConsole console;
    console.Write("ab");
    Beep(console);
    EXPECT_EQ(console.BeepCount(), 1);
    EXPECT_GE(console.FlushCount(), 1);
    ClearScreen(console);
    EXPECT_EQ(console.ClearCount(), 1);
    // The beep leaves no text in the transcript, while the clearing appears as a mark on a line of
    // its own.
    EXPECT_EQ(console.Transcript(), "ab\n<clear>\n");
}

TEST(Prompts, EndOfInputAtEveryPromptEndsWithZero) {
    // The lambdas give the routines one common signature, supply the file name and drop the
    // results. A further prompt can be covered by adding a row.
    const std::vector<std::pair<std::string, std::function<void(Console&)>>> prompts = {
        {"AskYesNo", [](Console& c) { AskYesNo(c); }},
        {"AskExistingFile", [](Console& c) { AskExistingFile(c, "x.txt"); }},
        {"PressEnterToContinue", [](Console& c) { PressEnterToContinue(c); }},
    };
    for (const auto& [name, prompt] : prompts) {
        // Each prompt gets its own empty input, so its very first read meets the end.
        std::istringstream in;
        std::ostringstream out;
        TerminalConsole console(in, out, false, false);
        try {
            prompt(console);
            FAIL() << name << " returned at the end of input";
        } catch (const ProgramExit& exit) {
            EXPECT_EQ(exit.exitCode, 0) << name;
        }
    }
}

}  // namespace
}  // namespace kelmarix
