// The interactive phase's dialogue around the code assignment.
#include "phasethree/AssignDialogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/OptionSet.h"
#include "classify/ReviewState.h"
#include "console/ScriptedConsole.h"
#include "console/Termination.h"

namespace kelmarix {
namespace {

// A game text in the reader's form: the lines joined by carriage returns.
std::string Game(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        // The carriage return goes in before each later line, so the text has none at its end.
        // {"a", "b"} gives "a\rb".
        if (!text.empty()) text += '\r';
        text += line;
    }
    return text;
}

AssignOptions Letters(std::string_view letters) {
    return AssignOptionsOf(OptionSet::Of(letters));
}

const std::string kEvent = "[Event \"x\"]";
const std::string kResult = "[Result \"1-0\"]";
const std::string kMoves = "1.e4 c6 1-0";
const std::string kEcoB12 = "[ECO \"B12\"]";
const std::string kLineB12 = "1.e4 c6 2.d4 d5 3.e5 >B12 Caro-Kann: Advance variation";

// Once a game's headers could not take a tag, no later game of the run is changed, and the report
// is given once.
TEST(AssignCodes, BadHeadersStopTheRun) {
    // With D on, descriptions are wanted as well as codes. The first game carries no Result tag,
    // and that is what gets it reported as BadHeaders.
    const AssignOptions options = Letters("XD");
    ScriptedConsole console;
    // One state serves all three games, because the flag that stops the later ones lives in it.
    AssignState state;
    ReviewState review;
    const std::vector<std::vector<std::string>> games = {
        {kEvent, kMoves}, {kEvent, kResult, kMoves}, {kEvent, kMoves}};
    // The second game has the Result tag that the first lacks, yet it is Stopped too: the earlier
    // failure decides, not the game's own headers.
    const std::vector<AssignOutcome> outcomes = {AssignOutcome::BadHeaders, AssignOutcome::Stopped,
                                                 AssignOutcome::Stopped};
    for (std::size_t i = 0; i < games.size(); ++i) {
        GameCodes codes;
        std::string text = Game(games[i]);
        GetOldCodes(text, "ECO", "Opening", options, state, review, codes);
        GetNewCodes(kLineB12, false, codes);
        EXPECT_EQ(AssignCodes(console, static_cast<int>(i + 1), text, codes, options, state), outcomes[i])
            << "game " << i + 1;
        // The text is compared with a freshly built copy, since AssignCodes edits it in place when
        // it does assign.
        EXPECT_EQ(text, Game(games[i])) << "game " << i + 1;
    }
    EXPECT_TRUE(state.BadHeaders);
    EXPECT_EQ(console.BeepCount(), 1);
    EXPECT_EQ(console.Transcript(), "\n Bad PGN headers. Proof gamefile w/ VERDAN.exe\n");
}

TEST(AssignCodes, ConsoleMessages) {
    AssignState state;
    // GetOldCodes, which receives the tag names in the test above, is not called here, so the
    // prefixes are set by hand.
    state.CodeTagPrefix = TagPrefix("ECO");
    state.OpeningTagPrefix = TagPrefix("Opening");
    {
        ScriptedConsole console;
        // Output already on the line shows that the message follows on directly, with no line
        // break before it.
        console.Write("..");
        GameCodes codes{"B12", "", "", ""};
        std::string text = Game({kEvent, kResult, kEcoB12, kMoves});
        EXPECT_EQ(AssignCodes(console, 12, text, codes, Letters("Y"), state), AssignOutcome::NoCode);
        EXPECT_EQ(console.Transcript(), "..no code to assign for game #12\n");
    }
    {
        ScriptedConsole console;
        GameCodes codes{"B12", "", "B13", ""};
        std::string text = Game({kEvent, kResult, kEcoB12, kMoves});
        EXPECT_EQ(AssignCodes(console, 3, text, codes, Letters("Y"), state), AssignOutcome::Changed);
        // A successful replacement of B12 by B13 prints nothing.
        EXPECT_EQ(console.Transcript(), "");
    }
    struct LogicRow {
        std::string letters;
        GameCodes codes;
        std::vector<std::string> lines;
        std::string message;
    };
    // In each row the codes contradict the text. The first three claim an old code though there is
    // no ECO tag, and the last claims an old opening, "Sicilian", though there is no Opening tag.
    // The letters and the length of the old code ("B12" or "B1") select which error number
    // appears.
    const std::vector<LogicRow> rows = {
        {"Y", {"B12", "", "B13", ""}, {kEvent, kResult, kMoves}, "Logic 5273"},
        {"Y", {"B1", "", "B13", ""}, {kEvent, kResult, kMoves}, "Logic 5274"},
        {"XD", {"B12", "", "B13", ""}, {kEvent, kResult, kMoves}, "Logic 5275"},
        {"YD", {"B12", "Sicilian", "B13", "x"}, {kEvent, kResult, kEcoB12, kMoves}, "Logic 5276"},
    };
    for (const LogicRow& row : rows) {
        // The single empty answer serves the "Press Enter to Halt..." prompt.
        ScriptedConsole console({""});
        GameCodes codes = row.codes;
        std::string text = Game(row.lines);
        // The start value of -1 tells a call that returned normally from one that ended the
        // program with exit code 0.
        int exitCode = -1;
        try {
            AssignCodes(console, 1, text, codes, Letters(row.letters), state);
        } catch (const ProgramExit& exit) {
            exitCode = exit.exitCode;
        }
        EXPECT_EQ(exitCode, 0) << row.message;
        EXPECT_EQ(console.Transcript(), "\nTerminating Error: " + row.message + "\nPress Enter to Halt...\n")
            << row.message;
        // The program ends before the game text has been touched.
        EXPECT_EQ(text, Game(row.lines)) << row.message;
    }
    // The state is shared by all the cases above, so this covers every one of them: neither a
    // missing code nor a logic error counts as bad headers.
    EXPECT_FALSE(state.BadHeaders);
}

TEST(ReportBadHeaders, BeepsAndSetsTheFlag) {
    ScriptedConsole console;
    // The line left open shows that the report first ends it and then starts on a line of its own.
    console.Write(" #4");
    AssignState state;
    ReportBadHeaders(console, state);
    EXPECT_TRUE(state.BadHeaders);
    EXPECT_EQ(console.BeepCount(), 1);
    EXPECT_EQ(console.Transcript(), " #4\n Bad PGN headers. Proof gamefile w/ VERDAN.exe\n");
}

}  // namespace
}  // namespace kelmarix
