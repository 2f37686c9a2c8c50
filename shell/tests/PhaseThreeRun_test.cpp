// Phase III started from the settings screen: what the skip menu changes reaches the settings file
// after the phase, a quit at the menu keeps only the save made when the phase started, and conflict
// statistics still pending after the phase are shown before the program ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classify/tests/IndexFixture.h"
#include "console/ScriptedConsole.h"
#include "console/Termination.h"
#include "console/tests/TranscriptChecks.h"
#include "shell/Program.h"
#include "shell/RunRec.h"
#include "shell/SettingsFile.h"
#include "stats/TallyFile.h"

namespace kelmarix {
namespace {

using testing::Contains;

const testing::MasterLines kMaster = {
    {"B12 Caro-Kann: Advance variation", "1.e4 c6 2.d4 d5 3.e5"},
    {"C70 Ruy Lopez: Morphy Defence", "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6"},
    {"D02/1 Queen's Pawn Game", "1.d4 d5 2.Nf3"},
};

std::string Game(const std::string& white, const std::string& code, const std::string& moves) {
    return "[Event \"Open\"]\n[Site \"Paris\"]\n[Date \"1995.12.02\"]\n[White \"" + white +
           "\"]\n[Black \"Doe\"]\n[Result \"1-0\"]\n[ECO \"" + code + "\"]\n\n" + moves + " 1-0\n\n";
}

class PhaseThreeRunTest : public testing::IndexTest {
  protected:
    void SetUp() override {
        IndexTest::SetUp();
        BuildFrom(kMaster);
    }

    // A settings file for Phase III with the given options; the games are read from Trial.txt.
    static void SaveSettings(std::string_view options) {
        ScriptedConsole console({""});
        RunState state;
        AssignDefaults(console, state);
        state.rec.Phase = 3;
        state.rec.Options = OptionSet::Of(options);
        SaveSettingsFile(state.rec);
    }
    static OptionSet SavedOptions() {
        ScriptedConsole console;
        RunRec rec;
        EXPECT_TRUE(LoadSettingsFile(console, rec));
        return rec.Options;
    }
};

TEST_F(PhaseThreeRunTest, MenuOptionsReachTheSettingsFile) {
    SaveSettings("LG");
    WriteFile("Trial.txt", Game("Smith", "B10", "1.e4 c6 2.d4 d5 3.e5 Bf5"));
    // Start the phase, switch Y on at the menu, Enter at the game shown again, Enter at the end.
    ScriptedConsole console({"", "y", "", ""});
    EXPECT_EQ(RunProgram(console), 0);
    EXPECT_EQ(console.LinesLeft(), 0u);
    EXPECT_TRUE(Contains(console.Transcript(), " s - skip menu > y\n output option: \"assign always\" on\n"));
    EXPECT_EQ(SavedOptions(), OptionSet::Of("LGYE"));
    EXPECT_TRUE(Contains(ReadFile("TrialOut.txt"), "[ECO \"B12\"]"));
}

TEST_F(PhaseThreeRunTest, QuitAtTheMenuKeepsTheFirstSave) {
    SaveSettings("LGN");
    WriteFile("Trial.txt", Game("Smith", "B10", "1.e4 c6 2.d4 d5 3.e5 Bf5"));
    const std::string tally("\x07\x08\x09", 3);
    WriteFile(TallyFilePath(), tally);
    ScriptedConsole console({"", "y", "q"});
    try {
        RunProgram(console);
        ADD_FAILURE() << "the program did not quit";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.exitCode, 0);
    }
    EXPECT_TRUE(console.Closed());
    EXPECT_EQ(console.LinesLeft(), 0u);
    EXPECT_FALSE(Contains(console.Transcript(), " Done. Press Enter... "));
    EXPECT_EQ(SavedOptions(), OptionSet::Of("LGN"));
    EXPECT_FALSE(Exists("TrialOut.txt"));
    EXPECT_EQ(ReadFile(TallyFilePath()), tally);
}

TEST_F(PhaseThreeRunTest, ConflictsPendingAfterThePhase) {
    SaveSettings("LGNI");
    WriteFile("Trial.txt", Game("Smith", "B10", "1.e4 c6 2.d4 d5 3.e5 Bf5") +
                               Game("Adams", "A10", "1.e4 c6 2.d4 d5 3.e5 c5") +
                               Game("Brown", "A10", "1.e4 c6 2.d4 d5 3.e5 e6") +
                               Game("Clark", "C44", "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4") +
                               Game("Davis", "C71", "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.O-O") +
                               Game("Evans", "D02", "1.d4 d5 2.Nf3 Nf6"));
    // Start, "a" at the first game and yes to the question, Enter after the figures, Enter at the end.
    ScriptedConsole console({"", "a", "y", "", ""});
    EXPECT_EQ(RunProgram(console), 0);
    EXPECT_EQ(console.LinesLeft(), 0u);
    const std::string& transcript = console.Transcript();
    // The pass after "a" skips the first game itself, so its minor conflict is counted too.
    const std::string skipped = " nothing happening...\n\n";
    const std::string figures =
        "\n Conflicts    counts\n   Major A10    2\n   Med.  C44    1\n   Minor B10    1\n\n"
        " These statistics are collected during skip operations (opt. \"a\" or\n"
        " nn-records) when options \"i\" and \"n\" are set on. They only have meaning\n"
        " when the incoming games have been sorted by ECO (use Ordwell).\n"
        "\n Press Enter to continue... \n"
        "\n Done. Press Enter... \n";
    EXPECT_TRUE(Contains(transcript, skipped + figures)) << transcript;
}

}  // namespace
}  // namespace kelmarix
