#include "shell/Program.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "console/ScriptedConsole.h"
#include "console/TerminalConsole.h"
#include "console/Termination.h"
#include "console/tests/TranscriptChecks.h"
#include "files/tests/WorkFolder.h"
#include "shell/SettingsFile.h"

namespace kelmarix {
namespace {

// How a run ended: RunProgram returned, or ProgramExit came from a quit (which closes the window) or
// from an end that leaves the window open. Running out of typed answers is none of these: the
// ScriptExhausted it throws fails the test.
enum class End { Regular, Quit, Ended };
struct RunEnd {
    End how;
    int exitCode;
    bool operator==(const RunEnd&) const = default;
};
// GoogleTest finds this by argument-dependent lookup and uses it when a comparison of two RunEnd
// values fails; without it the message would show raw bytes.
void PrintTo(const RunEnd& end, std::ostream* out) {
    // Indexed by the value of End, so the texts have to stay in the order of the enumerators.
    static constexpr const char* kNames[] = {"regular end", "quit", "ended"};
    *out << kNames[static_cast<int>(end.how)] << " with exit code " << end.exitCode;
}
constexpr RunEnd kRegularEnd{End::Regular, 0};
constexpr RunEnd kQuit{End::Quit, 0};
constexpr RunEnd kEnded{End::Ended, 0};

// Catches ProgramExit and nothing else, so another exception still fails the test. Both kinds of
// exit arrive as the same exception, and the state of the console's window tells them apart.
RunEnd RunToEnd(ScriptedConsole& console) {
    try {
        return {End::Regular, RunProgram(console)};
    } catch (const ProgramExit& exit) {
        return {console.Closed() ? End::Quit : End::Ended, exit.exitCode};
    }
}

using testing::Contains;
using testing::CountOf;

const std::string kIndent(16, ' ');
// Compared character by character with the transcript, so every blank and line break here counts.
const std::string kTitle = "\n" + std::string(28, ' ') + "Kelmarix\n" + std::string(11, ' ') +
                           "               Version 2.1\n" + std::string(11, ' ') +
                           "Assign PGN Games ECO (& other) Classifications\n\n" + std::string(11, ' ') +
                           " __________________________________________\n\n    (enter H for Help)\n\n"
                           " Enter an item you want changed. When ready, press Enter...\n";
// The line break after "continue... " is the echo of the empty answer to the pause. "<clear>" is
// the mark the scripted transcript holds where the screen is cleared.
const std::string kDefaultsAssigned =
    "\n a default .INI file has been assigned\n\n Press Enter to continue... \n<clear>\n";
// The screen as it looks with the default file names. Tests that change a name or the phase look
// for single lines instead.
const std::string kPhaseTwoScreen =
    "\n" + kIndent + "Phase          1 : Phase II\n" + kIndent + "Line Master    2 : ECOMast.txt\n" +
    kIndent + "Index output     : Kelmarix.NX1\n" + kIndent + "Index output     : Kelmarix.NX2\n";
const std::string kItemPrompt = "\n         Change item number? > ";

class ProgramTest : public testing::WorkFolderTest {
  protected:
    // Writes a settings file as a run would have saved it.
    static void SaveSettings(int16_t phase, std::string_view options) {
        // The one empty answer is for the pause inside AssignDefaults.
        ScriptedConsole console({""});
        RunState state;
        AssignDefaults(console, state);
        state.rec.Phase = phase;
        // Has to follow AssignDefaults, which leaves the record's options empty. The letters are
        // stored just as given, so a test can put combinations into the file that a run itself
        // would not save.
        state.rec.Options = OptionSet::Of(options);
        SaveSettingsFile(state.rec);
    }
    static RunRec LoadSettings() {
        // Has no answers to give, so a load that asked a question would fail the test.
        ScriptedConsole console;
        RunRec rec;
        // A failed load is reported here, and the test then goes on with a default-built record.
        EXPECT_TRUE(LoadSettingsFile(console, rec));
        return rec;
    }
};

TEST_F(ProgramTest, FirstStartThenQuit) {
    // The empty answer ends the pause after the defaults message; "q" answers the item prompt.
    ScriptedConsole console({"", "q"});
    EXPECT_EQ(RunToEnd(console), kQuit);
    EXPECT_EQ(console.Transcript(), kDefaultsAssigned + kTitle + kPhaseTwoScreen + kItemPrompt + "q\n");
    EXPECT_EQ(console.ClearCount(), 1);
    EXPECT_TRUE(console.Closed());
    // The defaults live in memory until a phase starts; quitting before that leaves no file
    // behind.
    EXPECT_FALSE(Exists("Kelmarix.INI"));
}

TEST_F(ProgramTest, QuitAnswersEndWithoutSaving) {
    // Covers both cases of the letter, item number 0, and blanks or a tab around the letter.
    for (const char* answer : {"q", "Q", "0", " q ", "\tQ"}) {
        // No round saves a settings file, so the next one gets the defaults message again and
        // needs the empty answer for its pause.
        ScriptedConsole console({"", answer});
        EXPECT_EQ(RunToEnd(console), kQuit) << "answer '" << answer << "'";
        EXPECT_EQ(console.LinesLeft(), 0u) << "answer '" << answer << "'";
        EXPECT_FALSE(Exists("Kelmarix.INI")) << "answer '" << answer << "'";
    }
}

TEST_F(ProgramTest, QFollowedByMoreIsAnInvalidEntry) {
    ScriptedConsole console({"", "q1", "quit", "q"});
    EXPECT_EQ(RunToEnd(console), kQuit);
    const std::string invalid = "\n invalid entry\n";
    // After a refused answer the phase screen and the prompt come again, but not the title.
    EXPECT_EQ(console.Transcript(), kDefaultsAssigned + kTitle + kPhaseTwoScreen + kItemPrompt + "q1\n" +
                                        invalid + kPhaseTwoScreen + kItemPrompt + "quit\n" + invalid +
                                        kPhaseTwoScreen + kItemPrompt + "q\n");
    EXPECT_FALSE(Exists("Kelmarix.INI"));
}

TEST_F(ProgramTest, EnterWithoutTheLineMaster) {
    // The second empty answer is Enter at the item prompt, which asks for the phase to start. The
    // missing file sends the run back to the prompt, where "q" is read.
    ScriptedConsole console({"", "", "q"});
    EXPECT_EQ(RunToEnd(console), kQuit);
    EXPECT_EQ(console.Transcript(), kDefaultsAssigned + kTitle + kPhaseTwoScreen + kItemPrompt + "\n" +
                                        "\n Cannot find ECOMast.txt\n" +
                                        " Make one with: kelmarix-import "
                                        "/usr/share/scid/data/scid.eco ECOMast.txt\n" +
                                        kPhaseTwoScreen + kItemPrompt + "q\n");
    EXPECT_EQ(console.BeepCount(), 1);
    // The test for the input file comes before the save, so a start that fails on it stores
    // nothing.
    EXPECT_FALSE(Exists("Kelmarix.INI"));
}

// The end of input is the terminal's end of the program: exit code 0, nothing saved.
TEST_F(ProgramTest, EndOfInputAtTheItemPrompt) {
    // Holds one line break, enough for the pause after the defaults message; the item prompt then
    // meets the end of the input.
    std::istringstream in("\n");
    std::ostringstream out;
    TerminalConsole console(in, out, false, false);
    try {
        RunProgram(console);
        // A plain return would otherwise pass unnoticed, because the check of the exit code stands
        // in the handler.
        FAIL() << "returned at the end of input";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.exitCode, 0);
    }
    // This console writes no clear mark, so the expected text drops the last eight characters of
    // kDefaultsAssigned, "<clear>" and its line break.
    EXPECT_EQ(out.str(),
              kDefaultsAssigned.substr(0, kDefaultsAssigned.size() - std::string("<clear>\n").size()) +
                  kTitle + kPhaseTwoScreen + kItemPrompt + "\n");
    EXPECT_FALSE(Exists("Kelmarix.INI"));
}

TEST_F(ProgramTest, HelpForAnyAnswerStartingWithH) {
    // Each help answer is followed by an empty one that leaves the help text again.
    ScriptedConsole console({"", "help me", "", "H", "", "q"});
    EXPECT_EQ(RunToEnd(console), kQuit);
    EXPECT_EQ(CountOf(console.Transcript(), " Kelmarix has three Phases:\n"), 2);
    // One clearing after the defaults message and one for each of the two help visits: 1 + 2 = 3.
    EXPECT_EQ(console.ClearCount(), 3);
    EXPECT_FALSE(Contains(console.Transcript(), " invalid entry"));
}

TEST_F(ProgramTest, PhaseTwoRunsAndSavesTheSettings) {
    WriteFile("ECOMast.txt", "A00 Start\n1. e4 e5\n");
    // Three empty answers: the pause after the defaults message, Enter to start the phase, and the
    // closing "Done" pause.
    ScriptedConsole console({"", "", ""});
    EXPECT_EQ(RunToEnd(console), kRegularEnd);
    EXPECT_TRUE(console.Closed());
    const std::string& t = console.Transcript();
    const std::string start = kDefaultsAssigned + kTitle + kPhaseTwoScreen + kItemPrompt + "\n";
    const std::string end = "\n Done. Press Enter... \n";
    // Guards the subtraction below: with a transcript shorter than the closing text the unsigned
    // difference would wrap, and substr would throw instead of reporting a plain failure.
    ASSERT_GE(t.size(), start.size() + end.size());
    EXPECT_EQ(t.substr(0, start.size()), start);
    EXPECT_EQ(t.substr(t.size() - end.size()), end);
    // The index build ran in between.
    EXPECT_TRUE(Exists("Kelmarix.NX1"));
    EXPECT_TRUE(Exists("Kelmarix.NX2"));
    // The live options reach the file.
    const RunRec saved = LoadSettings();
    // AssignDefaults leaves the record's options empty, so finding the Standard set here shows
    // that the run copied its current options into the record before saving.
    EXPECT_EQ(saved.Options, kStandardPreset);
    EXPECT_EQ(saved.Phase, 2);
    EXPECT_EQ(saved.LineMasterFile, "ECOMast.txt");
}

// A whole run of Phase II on a one-line master, from the first start to the closing, and the index
// files it leaves.
TEST_F(ProgramTest, PhaseTwoWholeRunTranscriptAndFiles) {
    // The "1/2" is a game result, not a move: the index text expected below has just "b4" before
    // the ">".
    WriteFile("ECOMast.txt", "A00 Polish (Sokolsky) opening\n1.b4 1/2\n");
    ScriptedConsole console({"", "", ""});
    EXPECT_EQ(RunToEnd(console), kRegularEnd);
    const std::string phase =
        "\n\n Beginning Phase II... \n"
        "\n 1 key code lines read from ECOMast.txt\n"
        "\n indexing\n"
        "\n Sorting index\n"
        " Writing index\n"
        "\n Done. Press Enter... \n";
    EXPECT_EQ(console.Transcript(), kDefaultsAssigned + kTitle + kPhaseTwoScreen + kItemPrompt + phase);
    EXPECT_EQ(ReadFile("Kelmarix.NX1"), "b4 >A00 Polish (Sokolsky) opening\r\n");
    const std::string nx2 = ReadFile("Kelmarix.NX2");
    // One entry makes one record: two numbers of 2 bytes, a hash of 2 bytes and 120 further bytes,
    // 126 in all.
    ASSERT_EQ(nx2.size(), 126u);
    EXPECT_EQ(nx2.substr(0, 4), std::string("\x01\x00\x01\x00", 4));  // depth 1, line 1
    // Only a hash of zero is ruled out; its exact value is not fixed by this test.
    EXPECT_NE(nx2.substr(4, 2), std::string(2, '\0'));                // the hash after 1.b4
    EXPECT_EQ(nx2.substr(6), std::string(120, '\0'));
}

TEST_F(ProgramTest, PhaseTwoResetsTheTallyOnce) {
    WriteFile("ECOMast.txt", "A00 Start\n1. e4 e5\n");
    // A tally left from earlier counting. Its existence is what makes the run print the reset
    // message.
    WriteFile("Kelmarix.NX3", std::string(5, '\x03'));
    const std::string reset = "\n Phase IV statistics recording reset to zero\n";
    {
        // The two runs share one folder on purpose: the first removes the tally and saves the
        // settings, and the second depends on both.
        ScriptedConsole console({"", "", ""});
        EXPECT_EQ(RunToEnd(console), kRegularEnd);
        EXPECT_EQ(CountOf(console.Transcript(), reset), 1);
        EXPECT_TRUE(Contains(console.Transcript(), reset + "\n Done. Press Enter... "));
        EXPECT_FALSE(Exists("Kelmarix.NX3"));
    }
    {
        ScriptedConsole console({"", ""});  // settings from the file now: no defaults message
        EXPECT_EQ(RunToEnd(console), kRegularEnd);
        // With the tally gone there is nothing to reset, so a second index build stays silent
        // about it.
        EXPECT_FALSE(Contains(console.Transcript(), reset));
        EXPECT_FALSE(Contains(console.Transcript(), "default .INI"));
    }
}

// A Line Master without entries (here only a comment) builds no index: the index and the tally of
// the last build stay, and the user is told why.
TEST_F(ProgramTest, PhaseTwoOnAMasterWithoutEntriesKeepsIndexAndTally) {
    WriteFile("ECOMast.txt", "; the lines are still to come\n");
    // The old files hold contents that a build from this master could not produce, so a rewrite
    // would show in the comparisons below.
    WriteFile("Kelmarix.NX1", "e4 >B00 King's pawn\r\n");
    WriteFile("Kelmarix.NX2", std::string(126, '\x01'));
    WriteFile("Kelmarix.NX3", std::string(1, '\x05'));
    ScriptedConsole console({"", "", ""});
    EXPECT_EQ(RunToEnd(console), kRegularEnd);
    const std::string phase =
        "\n\n Beginning Phase II... \n"
        "\n 0 key code lines read from ECOMast.txt\n"
        "\n No entries in ECOMast.txt, the index is kept as it was\n"
        "\n Done. Press Enter... \n";
    EXPECT_EQ(console.Transcript(), kDefaultsAssigned + kTitle + kPhaseTwoScreen + kItemPrompt + phase);
    EXPECT_EQ(ReadFile("Kelmarix.NX1"), "e4 >B00 King's pawn\r\n");
    EXPECT_EQ(ReadFile("Kelmarix.NX2"), std::string(126, '\x01'));
    EXPECT_EQ(ReadFile("Kelmarix.NX3"), std::string(1, '\x05'));
    // The settings are saved even though no index was built, and no other file is left in the
    // folder.
    EXPECT_EQ(Listing(), "ECOMast.txt;Kelmarix.INI;Kelmarix.NX1;Kelmarix.NX2;Kelmarix.NX3;");
}

// Names from a settings file that holds zero bytes within their lengths end at the first zero byte;
// none reaches the console.
TEST_F(ProgramTest, ZeroBytesOfASettingsFileNeverReachTheConsole) {
    ScriptedConsole setup({""});
    RunState state;
    AssignDefaults(setup, state);
    state.rec.Options = kStandardPreset;
    RunRecImage image = ToImage(state.rec);
    // The length is given because a plain literal would end at the zero. It takes 11 characters,
    // up to "Mast.tx", as many as the default "ECOMast.txt" has, so the length byte already in the
    // image still fits.
    const std::string master("ECO\0Mast.txt", 11);
    for (std::size_t i = 0; i < master.size(); ++i) {
        // The 1 skips the length byte that stands before the characters.
        image[kOffsetLineMasterFile + 1 + i] = static_cast<uint8_t>(master[i]);
    }
    const std::optional<std::string> text = EncodeSettings(image);
    ASSERT_TRUE(text.has_value());
    WriteFile("Kelmarix.INI", *text + "\r\n");

    // The file loads, so there is no defaults pause to answer and "q" goes to the item prompt.
    ScriptedConsole console({"q"});
    EXPECT_EQ(RunToEnd(console), kQuit);
    EXPECT_TRUE(Contains(console.Transcript(), "Line Master    2 : ECO\n")) << console.Transcript();
    EXPECT_EQ(console.Transcript().find('\0'), std::string::npos);
}

TEST_F(ProgramTest, ItemAnswerInTheScreensLayout) {
    WriteFile("Master.txt", "A00 Start\n1. e4 e5\n");
    // "2 : Master" reads as item 2 with the value Master, which gets its extension.
    ScriptedConsole console({"", "2 : Master", "", "", ""});
    EXPECT_EQ(RunToEnd(console), kRegularEnd);
    // The completed name is checked in three places: the message after the entry, the screen, and
    // the saved file.
    EXPECT_TRUE(Contains(console.Transcript(), " Proofed key > Master.txt\n"));
    EXPECT_TRUE(Contains(console.Transcript(), "Line Master    2 : Master.txt\n"));
    EXPECT_EQ(LoadSettings().LineMasterFile, "Master.txt");
}

// C and O are dropped when stored options are taken over, and the preset name follows from what is
// left: "LGCO" becomes L,G, which is Review. "CO" leaves nothing, and an empty set is replaced by
// Standard. "LGXDN" loses nothing and matches no preset, so it shows as Current.
TEST_F(ProgramTest, StoredOptionsCAndONeverSurvive) {
    struct Row {
        const char* stored;
        const char* shown;
        OptionSet saved;
    };
    const Row rows[] = {
        {"LGCO", "Review [L,G]", kReviewPreset},
        {"CO", "Standard [L,G,X,D]", kStandardPreset},
        {"", "Standard [L,G,X,D]", kStandardPreset},
        {"LGYDC", "Full Assign [L,G,Y,D]", kFullAssignPreset},
        {"LGXDN", "Current [L,G,N,X,D]", OptionSet::Of("LGXDN")},
    };
    for (const Row& row : rows) {
        // Replaces the file that the run of the previous row saved, so the rows do not affect one
        // another.
        SaveSettings(3, row.stored);
        // Phase III starts on Enter without a file test; finding no games it ends the run, after the
        // settings were saved.
        ScriptedConsole console({""});
        EXPECT_EQ(RunToEnd(console), kEnded) << "stored " << row.stored;
        // On the Phase III screen item 2 is the options; on the Phase II screen the same number is
        // the Line Master.
        EXPECT_TRUE(Contains(console.Transcript(), "Options        2 : " + std::string(row.shown) + "\n"))
            << "stored " << row.stored;
        EXPECT_FALSE(Contains(console.Transcript(), "default .INI")) << "stored " << row.stored;
        EXPECT_EQ(LoadSettings().Options, row.saved) << "stored " << row.stored;
    }
}

TEST_F(ProgramTest, ChangesOnTheScreenAreSavedWhenThePhaseStarts) {
    // Starts on Phase II so that the first answer, "1 3", has a real change to make. It has to
    // come first: the item numbers after it are meant for the Phase III screen.
    SaveSettings(2, "LGXD");
    // Phase III, Full Assign, NIC tags, hash on, then start: without games the phase ends the run.
    ScriptedConsole console({"1 3", "2 3", "3 2", "4 1", ""});
    EXPECT_EQ(RunToEnd(console), kEnded);
    const RunRec saved = LoadSettings();
    EXPECT_EQ(saved.Phase, 3);
    EXPECT_EQ(saved.Options, kFullAssignPreset);
    EXPECT_EQ(saved.CodeTag, "NIC");
    EXPECT_EQ(saved.HashOn, 1);
}

TEST_F(ProgramTest, NoSaveWhenPersistSettingsIsOff) {
    ScriptedConsole setup({""});
    RunState state;
    AssignDefaults(setup, state);
    state.rec.Phase = 4;
    // SaveSettingsFile itself does not look at this flag; it is the run that decides by it whether
    // to save.
    state.rec.PersistSettings = 0;
    state.rec.Options = OptionSet::Of("LGN");
    SaveSettingsFile(state.rec);
    const std::string before = ReadFile("Kelmarix.INI");

    // The new name makes the record differ from the file, which still holds "toss.txt", so an
    // unwanted save would change the bytes compared below.
    ScriptedConsole console({"3 out.txt", "", "", ""});
    EXPECT_EQ(RunToEnd(console), kRegularEnd);
    EXPECT_TRUE(Contains(console.Transcript(), "Stats out      3 : out.txt\n"));
    EXPECT_EQ(ReadFile("Kelmarix.INI"), before);
}

TEST_F(ProgramTest, DamagedPhaseNumberStartsOnPhaseTwo) {
    // Phase 7 does not exist, but the codec stores it like another number, so the file loads.
    SaveSettings(7, "LGXD");
    ScriptedConsole console({"q"});
    EXPECT_EQ(RunToEnd(console), kQuit);
    // The transcript begins with the title, without the defaults message: the rest of the file is
    // kept and just the phase is replaced.
    EXPECT_EQ(console.Transcript(), kTitle + kPhaseTwoScreen + kItemPrompt + "q\n");
}

TEST_F(ProgramTest, TidyOptionQuitsWithoutWritingTheSettings) {
    SaveSettings(1, "LGXD");
    WriteFile("Kelmarix.NX1", "x");
    WriteFile("Kelmarix.NX2", "x");
    ScriptedConsole console({"4", "y"});
    EXPECT_EQ(RunToEnd(console), kQuit);
    // The settings file is among the files that tidy removes. A save on the way out would bring it
    // back.
    EXPECT_FALSE(Exists("Kelmarix.INI"));
    EXPECT_FALSE(Exists("Kelmarix.NX1"));
    EXPECT_FALSE(Exists("Kelmarix.NX2"));
    EXPECT_TRUE(Contains(console.Transcript(), "\n System tidy complete\n"));
}

TEST_F(ProgramTest, PhaseOneNeedsItsKeyCodeFile) {
    SaveSettings(1, "LGXD");
    // The empty answer tries to start Phase I. The default key code file is missing, so the prompt
    // returns and takes "q".
    ScriptedConsole console({"", "q"});
    EXPECT_EQ(RunToEnd(console), kQuit);
    EXPECT_TRUE(Contains(console.Transcript(), "\n Cannot find ECOSrce.txt\n"));
    EXPECT_EQ(console.BeepCount(), 1);
}

}  // namespace
}  // namespace kelmarix
