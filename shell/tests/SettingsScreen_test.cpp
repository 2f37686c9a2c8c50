#include "shell/SettingsScreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/ScriptedConsole.h"
#include "console/Termination.h"
#include "console/tests/TranscriptChecks.h"
#include "files/tests/WorkFolder.h"
#include "shell/FilePrompts.h"

namespace kelmarix {
namespace {

using SettingsScreenTest = testing::WorkFolderTest;

// The phase is set after AssignDefaults, so it replaces whatever phase that call chose, and it is
// not checked, which lets a test ask for a phase such as 9. The console is local: nothing written
// while the defaults are assigned reaches the transcript a test compares.
RunState StateInPhase(int16_t phase) {
    ScriptedConsole console({""});
    RunState state;
    AssignDefaults(console, state);
    state.rec.Phase = phase;
    return state;
}

using testing::Contains;
using testing::CountOf;

// Runs f and returns the exit code of the ProgramExit it throws, or -1 when it returns.
template <typename F>
int ExitCodeOf(F&& f) {
    // Only ProgramExit is caught. An exception of another type goes on to the test framework and
    // fails the test instead of passing for an exit code.
    try {
        f();
    } catch (const ProgramExit& exit) {
        return exit.exitCode;
    }
    // The value -1 keeps a normal return apart from a quit with code 0, which is the code the
    // tests here expect.
    return -1;
}

// The whole transcript is compared, so item order, blank lines and column spacing are all fixed by
// this test.
TEST(ShowSettingsTest, LinesOfEachPhase) {
    const std::string in(16, ' ');
    struct Row {
        int16_t phase;
        std::string expected;
    };
    // The digit before a colon is the number the user types for that item. A line without a digit,
    // such as the index files of phase 2, is shown but cannot be chosen. The last row shows that
    // an unknown phase still gets the phase line, with an empty name and no items after it.
    const Row rows[] = {
        {1, "\n" + in + "Phase          1 : Phase I\n" + in + "Key code file  2 : ECOSrce.txt\n" + in +
                "Phase I output 3 : Trial.txt\n" + in + "Tidy Option    4 : (off)\n"},
        {2, "\n" + in + "Phase          1 : Phase II\n" + in + "Line Master    2 : ECOMast.txt\n" + in +
                "Index output     : Kelmarix.NX1\n" + in + "Index output     : Kelmarix.NX2\n"},
        {3, "\n" + in + "Phase          1 : Phase III\n" + in + "Options        2 : Standard [L,G,X,D]\n" +
                in + "PGN Tags       3 : ECO Opening\n" + in + "Hash           4 : (off)\n\n" + in +
                "PGN Input      5 : Trial.txt\n" + in + "PGN Output     6 : TrialOut.txt\n"},
        {4, "\n" + in + "Phase          1 : Phase IV\n" + in + "Options        2 : Build\n" + in +
                "Lines index      : Kelmarix.NX1\n" + in + "Tally index      : Kelmarix.NX3\n" + in +
                "Stats out      3 : toss.txt\n"},
        {9, "\n" + in + "Phase          1 : \n"},
    };
    for (const Row& row : rows) {
        ScriptedConsole console;
        ShowSettings(console, StateInPhase(row.phase));
        EXPECT_EQ(console.Transcript(), row.expected) << "phase " << row.phase;
    }
}

// Each value is moved away from its default to show that the text is worked out from the state.
// The letters L, G and N match no preset, so the options line says Current with the letters, where
// the default state says Standard.
TEST(ShowSettingsTest, ValuesFollowTheState) {
    RunState state = StateInPhase(3);
    state.rec.HashOn = 1;
    state.rec.CodeTag = "NIC";
    state.runOptions = OptionSet::Of("LGN");
    ScriptedConsole console;
    ShowSettings(console, state);
    EXPECT_TRUE(Contains(console.Transcript(), "Options        2 : Current [L,G,N]\n"));
    EXPECT_TRUE(Contains(console.Transcript(), "PGN Tags       3 : NIC Opening\n"));
    EXPECT_TRUE(Contains(console.Transcript(), "Hash           4 : (on)\n"));

    // Building the state again drops the hash, tag and option changes made above, so only the
    // reset flag differs from the phase 4 defaults.
    state = StateInPhase(4);
    state.recordingReset = 1;
    // A second console is needed because a transcript keeps growing; the phase 3 text would
    // otherwise still be in it.
    ScriptedConsole console4;
    ShowSettings(console4, state);
    EXPECT_TRUE(Contains(console4.Transcript(), "Options        2 : Reset\n"));
}

// A refused answer must write one message, ask nothing further and leave both the record and the
// option set as they were.
TEST(HandleItemEntryTest, InvalidAnswersChangeNothing) {
    struct Row {
        int16_t phase;
        const char* answer;
    };
    // The rows cover an item number the phase does not have (3 in phase 2, 4 in phase 4), text
    // that is not a number, a digit with a letter attached, a negative number, a number too large
    // for 32 bits, and three words where two are the limit. For example, "1x" must not be read as
    // item 1.
    const Row rows[] = {{1, "7"},  {2, "3"}, {2, "00"}, {2, "abc"}, {2, "2 a b"},       {3, "7"},
                        {3, "1x"}, {4, "4"}, {4, "-2"}, {1, "q1"},  {3, "99999999999"}, {2, "1 2 3"}};
    for (const Row& row : rows) {
        RunState state = StateInPhase(row.phase);
        // The copy has to be taken before the call, since HandleItemEntry changes the state in
        // place.
        const RunState before = state;
        ScriptedConsole console;
        HandleItemEntry(console, row.answer, state);
        EXPECT_EQ(console.Transcript(), "\n invalid entry\n") << "phase " << row.phase << ", " << row.answer;
        EXPECT_EQ(state.rec, before.rec) << "phase " << row.phase << ", " << row.answer;
        EXPECT_EQ(state.runOptions, before.runOptions) << "phase " << row.phase << ", " << row.answer;
    }
}

// With two words the first picks the item and the second answers that item's own menu. In phase 3,
// "3 2" picks the PGN tags and then choice 2, which gives NIC/Opening.
TEST(HandleItemEntryTest, PreTypedAnswersActWithoutTheMenu) {
    struct Row {
        int16_t phase;
        const char* answer;
        // A plain function pointer is enough because the lambdas in the rows capture nothing; one
        // with a capture would not compile here.
        void (*check)(const RunState&);
    };
    const Row rows[] = {
        {2, "1 3", [](const RunState& s) { EXPECT_EQ(s.rec.Phase, 3); }},
        {3, "1 1", [](const RunState& s) { EXPECT_EQ(s.rec.Phase, 1); }},
        {3, "2 1", [](const RunState& s) { EXPECT_EQ(s.runOptions, kReviewPreset); }},
        {3, "2 3", [](const RunState& s) { EXPECT_EQ(s.runOptions, kFullAssignPreset); }},
        {3, "3 2",
         [](const RunState& s) { EXPECT_EQ(s.rec.CodeTag + "/" + s.rec.OpeningTag, "NIC/Opening"); }},
        {3, "4 1", [](const RunState& s) { EXPECT_EQ(s.rec.HashOn, 1); }},
        {4, "2 2", [](const RunState& s) { EXPECT_EQ(s.recordingReset, 1); }},
    };
    for (const Row& row : rows) {
        RunState state = StateInPhase(row.phase);
        ScriptedConsole console;
        // The trace names the row in failures raised inside the check function, which does not
        // know which row it is serving.
        SCOPED_TRACE(std::string("phase ") + std::to_string(row.phase) + ", " + row.answer);
        HandleItemEntry(console, row.answer, state);
        row.check(state);
        // An empty transcript together with a read count of zero proves that the menu was skipped,
        // not merely answered quickly.
        EXPECT_EQ(console.Transcript(), "");
        EXPECT_EQ(console.ReadCount(), 0);
    }
}

// Item 4 exists in phase 3 but "x" is no choice in its menu. The bad second word is reported, the
// menu opens, and the scripted "1" then switches the hash on.
TEST(HandleItemEntryTest, InvalidPreTypedAnswerShowsTheMenu) {
    RunState state = StateInPhase(3);
    ScriptedConsole console({"1"});
    HandleItemEntry(console, "4 x", state);
    EXPECT_EQ(state.rec.HashOn, 1);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the transcript begins with this text.
    EXPECT_EQ(console.Transcript().rfind("\n invalid entry\n\n Hash option\n", 0), 0u)
        << console.Transcript();
}

// Phase IV is offered and accepted only when the option set holds N. Without it a typed 4 is
// refused like any other wrong answer.
TEST(ChoosePhaseMenuTest, PhaseFourOnlyWithN) {
    struct Row {
        const char* options;
        std::vector<std::string> typed;
        int16_t expected;
        bool offersFour;
        int invalidCount;
    };
    // An empty answer selects phase 1. In the row with "q", "x" and "2", both letters are refused,
    // so q does not quit from this menu and the message appears twice before 2 is taken.
    const Row rows[] = {
        {"LGXD", {""}, 1, false, 0},       {"LGXD", {"3"}, 3, false, 0},
        {"LGXD", {"4", "2"}, 2, false, 1}, {"LGXD", {"q", "x", "2"}, 2, false, 2},
        {"LGXDN", {"4"}, 4, true, 0},      {"LGXDN", {"5", "4"}, 4, true, 1},
    };
    for (const Row& row : rows) {
        ScriptedConsole console(row.typed);
        const int16_t phase = ChoosePhaseMenu(console, OptionSet::Of(row.options), "");
        const std::string& t = console.Transcript();
        SCOPED_TRACE(std::string(row.options) + ", first answer " + row.typed[0]);
        EXPECT_EQ(phase, row.expected);
        EXPECT_EQ(Contains(t, "   4 Phase IV\n"), row.offersFour);
        EXPECT_EQ(CountOf(t, "\n choice not valid\n"), row.invalidCount);
        // No line left over means the menu read the whole script, so it did not stop at an earlier
        // answer.
        EXPECT_EQ(console.LinesLeft(), 0u);
    }
}

// The standard preset has no N, so the list ends at phase III. The typed answer is echoed after
// the prompt and is therefore part of the expected text.
TEST(ChoosePhaseMenuTest, MenuText) {
    ScriptedConsole console({"2"});
    EXPECT_EQ(ChoosePhaseMenu(console, kStandardPreset, ""), 2);
    EXPECT_EQ(console.Transcript(), "\n   1 Phase I\n   2 Phase II\n   3 Phase III\n > 2\n");
    // A pre-typed 4 without N is not valid: the menu is shown.
    ScriptedConsole again({"1"});
    EXPECT_EQ(ChoosePhaseMenu(again, kStandardPreset, "4"), 1);
    EXPECT_EQ(again.Transcript().rfind("\n choice not valid\n\n   1 Phase I\n", 0), 0u) << again.Transcript();
}

// The three answers are read in turn: "h" opens the help, the empty line ends its pause, and "3"
// answers the menu when it comes back. The single screen clear comes from the help.
TEST(ChoosePhaseMenuTest, HelpThenTheMenuAgain) {
    ScriptedConsole console({"h", "", "3"});
    EXPECT_EQ(ChoosePhaseMenu(console, kStandardPreset, ""), 3);
    EXPECT_EQ(console.ClearCount(), 1);
    EXPECT_TRUE(Contains(console.Transcript(), " Kelmarix has three Phases:\n"));
}

// Choice 4, a 0 and an empty line all keep the options passed in, and 5 shows help before asking
// again. The last row shows that leading blanks and any words after the first are ignored.
TEST(CodeAssignmentsMenuTest, Answers) {
    // This set differs from all three presets, so a result equal to it can only mean that the
    // options were left alone.
    const OptionSet entry = OptionSet::Of("LGN");
    struct Row {
        std::vector<std::string> typed;
        OptionSet expected;
    };
    const Row rows[] = {
        {{"1"}, kReviewPreset},
        {{"2"}, kStandardPreset},
        {{"3"}, kFullAssignPreset},
        {{"4"}, entry},
        {{"0"}, entry},
        {{""}, entry},
        {{"5", "2"}, kStandardPreset},
        {{"  3 more"}, kFullAssignPreset},
    };
    for (const Row& row : rows) {
        // The menu writes its result into this variable, so every row starts from a new copy of
        // the entry set.
        OptionSet options = entry;
        ScriptedConsole console(row.typed);
        CodeAssignmentsMenu(console, options, "");
        EXPECT_EQ(options, row.expected) << "first answer '" << row.typed[0] << "'";
        EXPECT_EQ(console.LinesLeft(), 0u) << "first answer '" << row.typed[0] << "'";
    }
}

// Choice 5 prints a few lines and returns to the menu without clearing the screen or waiting for
// Enter, unlike the help of the phase menu.
TEST(CodeAssignmentsMenuTest, HelpLinesThenTheMenuAgain) {
    OptionSet options = OptionSet::Of("LGN");
    ScriptedConsole console({"5", "1"});
    CodeAssignmentsMenu(console, options, "");
    EXPECT_EQ(options, kReviewPreset);
    // The line for choice 4 lists the letters of the current set, so this text holds only for the
    // options L, G and N chosen above.
    const std::string menu =
        "\n Code Assignments\n\n   Review & Show:\n     L-Line, G-Game\n\n   Assign:\n"
        "     D-Description,  E-ECO only, I-Ignore line code,\n"
        "     X-assign when absent,       Y-assign always\n     N-diagnostics\n\n"
        "   1 Review only [L,G]\n   2 Standard output (assign when missing) [L,G,X,D]\n"
        "   3 Full assign output [L,G,Y,D]\n   4 Current settings [L,G,N]\n   5 Help\n > ";
    const std::string help =
        "\n Code assignments: the choice of output assignments can\n"
        " be postponed for now. For the full choice of settings, wait\n"
        " for the \"skip menu\" then enter option > s\n";
    // The menu is expected twice, each time followed by the echoed answer, with the help lines
    // between them.
    EXPECT_EQ(console.Transcript(), menu + "5\n" + help + menu + "1\n");
}

// Quitting from inside a menu throws instead of returning, and the console must already be closed
// when the exception arrives.
TEST(CodeAssignmentsMenuTest, QuitEndsTheRun) {
    OptionSet options = kStandardPreset;
    ScriptedConsole console({"q"});
    EXPECT_EQ(ExitCodeOf([&] { CodeAssignmentsMenu(console, options, ""); }), 0);
    EXPECT_TRUE(console.Closed());
}

TEST(PgnTagsMenuTest, Answers) {
    struct Row {
        std::vector<std::string> typed;
        const char* code;
        const char* opening;
    };
    // Empty answers to both questions of choice 3 give ECO and Opening, not the names held before.
    // Blanks around a name are removed, and a name is cut to nine characters: "OpeningName"
    // becomes "OpeningNa".
    const Row rows[] = {
        {{"1"}, "ECO", "Opening"},
        {{"2"}, "NIC", "Opening"},
        {{"3", "", ""}, "ECO", "Opening"},
        {{"3", " Class ", "Var"}, "Class", "Var"},
        {{"3", "ABCDEFGHIJKL", "OpeningName"}, "ABCDEFGHI", "OpeningNa"},
        {{"4"}, "Old", "Name"},
        {{"0"}, "Old", "Name"},
        {{""}, "Old", "Name"},
        {{"7", "2"}, "NIC", "Opening"},
    };
    for (const Row& row : rows) {
        // Neither "Old" nor "Name" can come from a menu choice, so finding them afterwards proves
        // that the current settings were kept.
        std::string code = "Old";
        std::string opening = "Name";
        ScriptedConsole console(row.typed);
        PgnTagsMenu(console, code, opening, "");
        EXPECT_EQ(code, row.code) << "first answer '" << row.typed[0] << "'";
        EXPECT_EQ(opening, row.opening) << "first answer '" << row.typed[0] << "'";
        EXPECT_EQ(console.LinesLeft(), 0u) << "first answer '" << row.typed[0] << "'";
    }
}

// A wrong choice repeats the whole menu, while choice 3 asks for the code tag first and the
// opening tag second. The exact transcript fixes that order and the prompt wording.
TEST(PgnTagsMenuTest, UserDefinedDialogue) {
    std::string code = "ECO";
    std::string opening = "Opening";
    ScriptedConsole console({"x", "3", "NIC", "Line"});
    PgnTagsMenu(console, code, opening, "");
    const std::string menu =
        "\n PGN Tags\n   1 Standard PGN: ECO/Opening\n   2 Standard PGN: NIC/Opening\n   3 User defined\n"
        "   4 Current settings\n > ";
    EXPECT_EQ(console.Transcript(), menu + "x\n\n choice not valid\n" + menu +
                                        "3\n\n enter code tag > NIC\n\n enter opening tag > Line\n");
    EXPECT_EQ(code, "NIC");
    EXPECT_EQ(opening, "Line");
}

// Tag names that would break the game's tag section or replace a value it needs are refused with
// " invalid entry" and the question again; so is an opening tag equal to the code tag.
TEST(PgnTagsMenuTest, TagNamesAreChecked) {
    struct Row {
        std::vector<std::string> typed;
        std::string code;
        std::string opening;
        int invalid;  // times " invalid entry" is shown
    };
    // In the third row "1ECO", "FEN" and "SetUp" are each refused, then an empty line gives ECO
    // and another gives Opening, so the message is counted three times. The row with "white" shows
    // that letter case does not get round the check. In the last row an empty opening answer would
    // give Opening, which equals the code tag, so it is refused and asked again.
    const Row rows[] = {
        {{"3", "Result", "NIC", "Line"}, "NIC", "Line", 1},
        {{"3", "A\"] [X", "NIC", ""}, "NIC", "Opening", 1},
        {{"3", "1ECO", "FEN", "SetUp", "", ""}, "ECO", "Opening", 3},
        {{"3", "ECO_2", "white", "Round", "Var9"}, "ECO_2", "Var9", 2},
        {{"3", "NIC", "NIC", "Line"}, "NIC", "Line", 1},
        {{"3", "Opening", "", "Line"}, "Opening", "Line", 1},
    };
    for (const Row& row : rows) {
        std::string code = "Old";
        std::string opening = "Name";
        ScriptedConsole console(row.typed);
        PgnTagsMenu(console, code, opening, "");
        // The first answer is 3 in every row, so the second one is used to tell the rows apart in
        // a failure.
        EXPECT_EQ(code, row.code) << row.typed[1];
        EXPECT_EQ(opening, row.opening) << row.typed[1];
        EXPECT_EQ(console.LinesLeft(), 0u) << row.typed[1];
        int shown = 0;
        const std::string transcript = console.Transcript();
        // Moving on by one character, not by the length of the message, also finds two messages
        // that share a line end.
        for (std::size_t at = 0; (at = transcript.find("\n invalid entry\n", at)) != std::string::npos; ++at)
            ++shown;
        EXPECT_EQ(shown, row.invalid) << row.typed[1];
    }
}

// This menu returns the new value instead of changing an argument. Choice 1 gives 1, choice 2
// gives 0, and 3 or an empty line returns the current value.
TEST(HashOptionMenuTest, Answers) {
    struct Row {
        uint8_t current;
        std::vector<std::string> typed;
        uint8_t expected;
        bool invalidShown;
    };
    // Wrong answers are followed by a valid one because the menu asks until it gets one. In the
    // last row 0 is refused, then 3 keeps the current 0.
    const Row rows[] = {
        {0, {"1"}, 1, false},     {1, {"2"}, 0, false},     {1, {"3"}, 1, false},
        {0, {""}, 0, false},      {1, {"q", "2"}, 0, true},  // q is not a quit here
        {0, {"0", "3"}, 0, true},
    };
    for (const Row& row : rows) {
        ScriptedConsole console(row.typed);
        EXPECT_EQ(HashOptionMenu(console, row.current, ""), row.expected)
            << "answer '" << row.typed[0] << "'";
        EXPECT_EQ(Contains(console.Transcript(), "\n invalid entry\n"), row.invalidShown)
            << "answer '" << row.typed[0] << "'";
        EXPECT_EQ(console.LinesLeft(), 0u);
    }
}

// Choice 1 clears the flag and 2 sets it, while 3 or an empty line leaves it. Unlike the hash
// menu, this one treats Q as a quit, checked after the table.
TEST(RecordingOptionsMenuTest, Answers) {
    struct Row {
        uint8_t current;
        std::vector<std::string> typed;
        uint8_t expected;
    };
    const Row rows[] = {
        {1, {"1"}, 0}, {0, {"2"}, 1}, {1, {"3"}, 1}, {1, {""}, 1}, {0, {"0", "2"}, 1}, {1, {"x", "1"}, 0},
    };
    for (const Row& row : rows) {
        uint8_t reset = row.current;
        ScriptedConsole console(row.typed);
        RecordingOptionsMenu(console, reset, "");
        EXPECT_EQ(reset, row.expected) << "answer '" << row.typed[0] << "'";
        EXPECT_EQ(console.LinesLeft(), 0u);
    }
    uint8_t reset = 0;
    ScriptedConsole console({"Q"});
    EXPECT_EQ(ExitCodeOf([&] { RecordingOptionsMenu(console, reset, ""); }), 0);
}

// Answering no must return normally, so the test needs no exit code, and both files must survive.
TEST_F(SettingsScreenTest, TidyOptionAnsweredNoReturns) {
    WriteFile("Kelmarix.INI", "x");
    WriteFile("Kelmarix.NX1", "x");
    ScriptedConsole console({"n"});
    TidyOption(console);
    EXPECT_TRUE(Exists("Kelmarix.INI"));
    EXPECT_TRUE(Exists("Kelmarix.NX1"));
    EXPECT_TRUE(Contains(console.Transcript(), "\n classify games.\n\n Select the Tidy option? y/n > n\n"));
}

// The files are checked after the exit has been caught, so the deletions must be done before
// ProgramExit is thrown. A missing file in the set must not stop the rest from being removed.
TEST_F(SettingsScreenTest, TidyOptionAnsweredYesDeletesAndQuits) {
    WriteFile("Kelmarix.INI", "x");
    WriteFile("Kelmarix.NX2", "x");  // Kelmarix.NX1 is missing
    WriteFile("Kelmarix.NX3", "x");
    ScriptedConsole console({"y"});
    EXPECT_EQ(ExitCodeOf([&] { TidyOption(console); }), 0);
    EXPECT_FALSE(Exists("Kelmarix.INI"));
    EXPECT_FALSE(Exists("Kelmarix.NX2"));
    EXPECT_TRUE(Exists("Kelmarix.NX3"));  // the tally is not part of the tidy
    EXPECT_TRUE(console.Closed());
    EXPECT_TRUE(Contains(console.Transcript(), "y/n > y\n\n System tidy complete\n"));
}

TEST_F(SettingsScreenTest, InputFileItemAddsTheExtensionAndEdits) {
    // The file must exist under its full name, or the prompt would go on to ask about trying again
    // and the script would run short.
    WriteFile("Master.txt", "x");
    RunState state = StateInPhase(2);
    ScriptedConsole console({""});
    // The second word is the file name offered in the editor. "Master" has no extension and
    // becomes "Master.txt"; the empty answer then accepts it as shown.
    HandleItemEntry(console, "2 Master", state);
    EXPECT_EQ(state.rec.LineMasterFile, "Master.txt");
    EXPECT_TRUE(Contains(console.Transcript(), " Proofed key > Master.txt\n"));
}

// A name typed with its own extension keeps it, so "Games.pgn" is looked for as it stands.
// Excluding the file stores the item's clear value in the record, not an asterisk.
TEST_F(SettingsScreenTest, InputFileNotFoundRetryThenExclude) {
    RunState state = StateInPhase(3);
    // Not found; try again (the editor shows the same name); not found; no; exclude.
    ScriptedConsole console({"", "y", "", "n", "y"});
    HandleItemEntry(console, "5 Games.pgn", state);
    const std::string& t = console.Transcript();
    const std::string question = "\n File Games.pgn could not be found. Try again? y/n > ";
    EXPECT_TRUE(Contains(t, question + "y\n"));
    EXPECT_TRUE(Contains(t, question + "n\n\n Exclude this file? y/n > y\n"));
    // The editor opens twice on the name that was not found.
    EXPECT_EQ(CountOf(t, " PGN Games (input) > Games.pgn\n"), 2);
    EXPECT_EQ(state.rec.PgnInputFile, "Trial.txt");  // the clear value
}

TEST_F(SettingsScreenTest, InputFileNotFoundRefusingToExcludeQuits) {
    RunState state = StateInPhase(2);
    // The answers accept the name shown, decline another try and decline to exclude the file. With
    // no usable name left the run ends with code 0, and neither the record nor a settings file on
    // disk is changed.
    ScriptedConsole console({"", "n", "n"});
    EXPECT_EQ(ExitCodeOf([&] { HandleItemEntry(console, "2 Nothing.txt", state); }), 0);
    EXPECT_EQ(state.rec.LineMasterFile, "ECOMast.txt");
    EXPECT_FALSE(Exists("Kelmarix.INI"));
}

// An asterisk marks a name as excluded. Both prompts must return at once for it, which the empty
// script and the empty transcript confirm.
TEST_F(SettingsScreenTest, ExcludedNameIsNeverEdited) {
    std::string name = "*";
    ScriptedConsole console;
    InputFilePrompt(console, "Key code file", name);
    OutputFilePrompt(console, "Output file", name);
    EXPECT_EQ(name, "*");
    EXPECT_EQ(console.Transcript(), "");
}

// The named file does not exist, yet no question follows, because typing an asterisk is handled
// before the file is looked for.
TEST_F(SettingsScreenTest, AsteriskInTheEditorExcludesAtOnce) {
    RunState state = StateInPhase(1);
    state.rec.KeyCodeFile = "Missing.txt";
    ScriptedConsole console({"*"});
    HandleItemEntry(console, "2", state);
    EXPECT_EQ(state.rec.KeyCodeFile, "?????.txt");
    EXPECT_FALSE(Contains(console.Transcript(), "y/n"));
}

TEST_F(SettingsScreenTest, OutputFileChecks) {
    std::filesystem::create_directory("sub");
    WriteFile("Old.txt", "keep");
    struct Row {
        const char* name;
        std::vector<std::string> typed;
        const char* expectedName;
        const char* expectedText;
        int beeps;
    };
    // A null text means the row checks no wording. An existing file brings a warning and one beep
    // but the name is still accepted. A folder that does not exist, or an empty name, leads to the
    // questions, and the answers "n" and "y" then exclude the file.
    const Row rows[] = {
        {"New.txt", {""}, "New.txt", nullptr, 0},
        {"sub/New.txt", {""}, "sub/New.txt", nullptr, 0},
        {"Old.txt", {""}, "Old.txt", "\n Warning: file Old.txt already exists\n", 1},
        {"none/New.txt", {"", "n", "y"}, "*", " File none/New.txt has bad path. Try again? y/n > n\n", 0},
        {"", {"", "n", "y"}, "*", " Type an * to clear a file name. Try again ? y/n > n\n", 0},
    };
    for (const Row& row : rows) {
        std::string name = row.name;
        ScriptedConsole console(row.typed);
        OutputFilePrompt(console, "PGN Games (output)", name);
        EXPECT_EQ(name, row.expectedName) << "name '" << row.name << "'";
        if (row.expectedText != nullptr) {
            EXPECT_TRUE(Contains(console.Transcript(), row.expectedText)) << console.Transcript();
        }
        EXPECT_EQ(console.BeepCount(), row.beeps) << "name '" << row.name << "'";
    }
    EXPECT_FALSE(Exists("New.txt"));  // the creatability test leaves nothing behind
    EXPECT_FALSE(Exists("sub/New.txt"));
    EXPECT_EQ(ReadFile("Old.txt"), "keep");
}

// The prompt itself yields an asterisk for an excluded file; HandleItemEntry replaces it with the
// clear value, here "toss.txt", before the record keeps it.
TEST_F(SettingsScreenTest, OutputItemExcludedGetsTheClearValue) {
    RunState state = StateInPhase(4);
    ScriptedConsole console({"", "n", "y"});
    HandleItemEntry(console, "3 none/stats.txt", state);
    EXPECT_EQ(state.rec.StatsOutputFile, "toss.txt");
}

// The one empty answer serves the pause at the end. The scripted console records a cleared screen
// as "<clear>", so the first check also proves that clearing comes before the text.
TEST(ShowHelpTest, ClearsWritesAndPauses) {
    ScriptedConsole console({""});
    ShowHelp(console);
    const std::string& t = console.Transcript();
    EXPECT_EQ(t.rfind("<clear>\n\n Kelmarix has three Phases:\n\n    Phase I - an \"external format\"", 0),
              0u)
        << t;
    EXPECT_TRUE(Contains(t,
                         "              ECOMast.txt) is used to build two index files, Kelmarix.NX1\n"
                         "              and Kelmarix.NX2.\n"));
    EXPECT_TRUE(Contains(
        t, " so long as the index files remain in the local directory.\n\n Press Enter to continue... \n"));
    EXPECT_EQ(console.LinesLeft(), 0u);
}

}  // namespace
}  // namespace kelmarix
