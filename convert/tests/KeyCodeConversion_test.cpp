// Phase I: the key-code list converted into one padded line per entry under the proofing notes.
#include "convert/KeyCodeConversion.h"
#include "files/FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/MiscUnit.h"
#include "console/ScriptedConsole.h"
#include "console/Termination.h"
#include "files/tests/FileTargetCases.h"
#include "files/tests/WorkFolder.h"
#include "index/LineMaster.h"

namespace kelmarix {
namespace {

// The notes on top of every output, line ends included.
const std::string kNotes =
    "\r\n"
    "; This file should be run through VERDAN.EXE to proof and reformat the\r\n"
    "; lines contained. Once you have done so it should then be saved to the\r\n"
    "; ECO/Line Master (default: ECOMast.txt) before the start of Phase II\r\n"
    "; processing by this program.\r\n"
    "\r\n"
    "; Notes:\r\n"
    "\r\n"
    "; When running VERDAN, set switch (* at input prompt) \"convertHdrs=0\r\n"
    "\r\n"
    "; The ECO/Line Master can be commented with semi-colon line-starts or\r\n"
    "; with trailing comments preceded by at least one space--a semi-colon,\r\n"
    "; then a comment.\r\n"
    "\r\n";

// Runs of the phase are expected to start with this text, even when the list cannot be opened, so
// it is printed before a file is read.
const std::string kBegin = "\n Beginning Phase I... \n";

// The target's name is fixed here, so only runs that write to Trial.txt can use it. The wording
// does not change with the count: one entry still gives "1 lines".
std::string Written(int count) {
    return "\n " + std::to_string(count) + " lines written to Trial.txt\n\n See notes on top of file\n";
}

// The last line break is the echo of the scripted Enter, so a row that expects this text must also
// supply one empty typed line.
std::string Warning(const std::string& head) {
    return "\n Expected line start with ECO code.\n Found: " + head +
           "\n\n Other such situations my exist in the file; only this single\n warning is issued.\n"
           "\n Press Enter to continue... \n";
}

// The two lengths matter to the first row below, where the longer head sets the column of the
// moves: changing either text means recounting pad10.
const std::string kHead10 = "A00 Polish";                      // 10 characters
const std::string kHead30 = "B20 Sicilian, Wing Gambit Dept";  // 30 characters

TEST(KeyCodeConversion, RecognisesHeadsThatStartWithACode) {
    // A code is a capital letter and two digits, after at most one double quote. What follows the
    // third character does not count, so "E99x" passes, while a leading blank or single quote is
    // not skipped. The empty text and the lone quote check that short heads are refused too.
    const std::pair<const char*, bool> rows[] = {
        {"A00 Polish", true},
        {"B20", true},
        {"\"B20 Sicilian\"", true},
        {"E99x", true},
        {"Polish opening", false},
        {"a00 Polish", false},
        {"A0 Polish", false},
        {"\"A0\"", false},
        {"AB0", false},
        {"", false},
        {"\"", false},
        {" A00", false},
        {"'A00'", false},
    };
    ScriptedConsole console;
    for (const auto& [head, expected] : rows) EXPECT_EQ(LooksLikeCodeStart(console, head), expected) << head;
}

// The file names are relative, so the tests rely on the work folder being the current one.
class KeyCodeConversionRun : public testing::WorkFolderTest {
  protected:
    // Runs the phase on ECOSrce.txt into Trial.txt; the exit code when the run was ended.
    static std::optional<int> Run(ScriptedConsole& console) {
        // The phase ends a run by throwing ProgramExit. An empty result means that it returned
        // normally, which keeps that case apart from an exit with code 0.
        try {
            ConvertKeyCodeList(console, "ECOSrce.txt", "Trial.txt");
        } catch (const ProgramExit& exit) {
            return exit.exitCode;
        }
        return std::nullopt;
    }
};

TEST_F(KeyCodeConversionRun, WritesEachEntryOnOnePaddedLine) {
    struct Row {
        const char* label;
        std::string source;
        std::vector<std::string> typed;
        std::string transcript;
        std::string output;  // after the notes
        int beeps;
    };
    // The longest head plus one blank sets the width: 30 + 1 = 31, so a head of 10 needs 31 - 10 =
    // 21 blanks.
    const std::string pad10(21, ' ');  // 10 characters of head and 21 blanks: moves in column 32
    // The padding is worked out anew for each list. With "Polish opening" (14 characters) as the
    // longest head the moves start after 15 characters, so "A01 Larsen" gets 5 blanks. The width
    // stops at 255: a head of that length touches its moves, and "A01" gets 252 blanks. Blanks
    // after move numbers are dropped, " 1/2" closes each line, and a head with no notation after
    // it writes nothing.
    const Row rows[] = {
        {"heads of 10 and 30 characters",
         kHead10 + "\n1.b4 e5 2.Bb2\n" + kHead30 + "\n1. e4 c5 2. b4\n",
         {},
         kBegin + Written(2),
         kHead10 + pad10 + "1.b4 e5 2.Bb2 1/2\r\n" + kHead30 + " 1.e4 c5 2.b4 1/2\r\n",
         1},
        {"moves of several notation lines, a comment line, a trailing comment and an ignored line",
         "; a list\nA00 Polish (Sokolsky) opening\n1.b4 ;the pawn\ne5\n\nA01 Larsen\n1.b3\n",
         {},
         kBegin + Written(2),
         "A00 Polish (Sokolsky) opening 1.b4 e5 1/2\r\nA01 Larsen" + std::string(20, ' ') + "1.b3 1/2\r\n",
         1},
        {"the last text line before the notation is the head, without a note",
         "B00 first words\nB00 King's pawn\n1.e4\n",
         {},
         kBegin + Written(1),
         "B00 King's pawn 1.e4 1/2\r\n",
         1},
        {"one warning for many heads without a code",
         "Polish opening\n1.b4\nA01 Larsen\n1.b3\nLarsen again\n1.b3 e5\nsome name\n1.e4\n",
         {""},
         kBegin + Warning("Polish opening") + Written(4),
         "Polish opening 1.b4 1/2\r\nA01 Larsen     1.b3 1/2\r\nLarsen again   1.b3 e5 1/2\r\n"
         "some name      1.e4 1/2\r\n",
         1},
        {"the warning comes at the first head without a code",
         "A00 Polish\n1.b4\n\"B20\" Sicilian\n1.e4 c5\nFrench\n1.e4 e6\n",
         {""},
         kBegin + Warning("French") + Written(3),
         "A00 Polish" + std::string(5, ' ') + "1.b4 1/2\r\n\"B20\" Sicilian 1.e4 c5 1/2\r\nFrench" +
             std::string(9, ' ') + "1.e4 e6 1/2\r\n",
         1},
        {"a head of 255 characters leaves no room for the blank",
         "A00 " + std::string(251, 'h') + "\n1.b4\nA01\n1.b3\n",
         {},
         kBegin + Written(2),
         "A00 " + std::string(251, 'h') + "1.b4 1/2\r\nA01" + std::string(252, ' ') + "1.b3 1/2\r\n",
         1},
        {"zero entries", "; nothing but a comment\nA00 no notation\n", {}, kBegin + Written(0), "", 1},
        {"an empty list", "", {}, kBegin + Written(0), "", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // An output left by the row before would bring up the overwrite question, for which these
        // rows script no answer.
        std::filesystem::remove("Trial.txt");
        WriteFile("ECOSrce.txt", row.source);
        ScriptedConsole console(row.typed);
        EXPECT_EQ(Run(console), std::nullopt);
        EXPECT_EQ(console.Transcript(), row.transcript);
        // A typed line left over would mean that an expected prompt never came.
        EXPECT_EQ(console.LinesLeft(), 0u);
        EXPECT_EQ(console.BeepCount(), row.beeps);
        EXPECT_EQ(ReadFile("Trial.txt"), kNotes + row.output);
        // The exact listing also shows that no helper file stays behind after the run.
        EXPECT_EQ(Listing(), "ECOSrce.txt;Trial.txt;");
    }
}

TEST_F(KeyCodeConversionRun, AsksBeforeReplacingAnOutput) {
    struct Row {
        const char* answer;
        std::optional<int> exit;
        std::string tail;  // the transcript after the entries were read
        bool replaced;
    };
    const std::string question = "\n Overwrite Trial.txt? y/n > ";
    // Declining, by "n" or by an empty answer, reports that the file could not be written; "q"
    // ends the run without that message. All three leave with code 0, so only the transcript and
    // the closed console tell them apart.
    const Row rows[] = {
        {"y", std::nullopt, question + "y\n" + Written(1), true},
        {"Yes", std::nullopt, question + "Yes\n" + Written(1), true},
        {"n", 0, question + "n\n\n Could not write to Trial.txt\n", false},
        {"", 0, question + "\n\n Could not write to Trial.txt\n", false},
        {"q", 0, question + "q\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answer);
        // Both files are written again for each row, because an accepted answer replaces
        // Trial.txt.
        WriteFile("ECOSrce.txt", "A00 Polish\n1.b4\n");
        WriteFile("Trial.txt", "an earlier file\n");
        ScriptedConsole console({row.answer});
        EXPECT_EQ(Run(console), row.exit);
        EXPECT_EQ(console.Transcript(), kBegin + row.tail);
        // Only "q" closes the console; a plain refusal leaves it open although the run ends.
        EXPECT_EQ(console.Closed(), *row.answer == 'q');
        EXPECT_EQ(ReadFile("Trial.txt"),
                  row.replaced ? kNotes + "A00 Polish 1.b4 1/2\r\n" : "an earlier file\n");
        EXPECT_EQ(Listing(), "ECOSrce.txt;Trial.txt;");
    }
}

TEST_F(KeyCodeConversionRun, AListThatCannotBeReadEndsTheRunBeforeAnyQuestion) {
    // The existing output would call for the question if the phase got that far. Its absence from
    // the transcript shows that the list is opened first.
    WriteFile("Trial.txt", "an earlier file\n");
    ScriptedConsole console;
    EXPECT_EQ(Run(console), 0);
    EXPECT_EQ(console.Transcript(), kBegin + "\n Could not open ECOSrce.txt\n");
    EXPECT_EQ(ReadFile("Trial.txt"), "an earlier file\n");
    EXPECT_EQ(Listing(), "Trial.txt;");
}

TEST_F(KeyCodeConversionRun, AnOutputThatCannotBeCreatedEndsTheRun) {
    WriteFile("ECOSrce.txt", "A00 Polish\n1.b4\n");
    ScriptedConsole console;
    // Run() always writes to Trial.txt, so the call is made directly here. The target does not
    // exist, hence no question comes before the failure.
    try {
        ConvertKeyCodeList(console, "ECOSrce.txt", "NoFolder/Trial.txt");
        FAIL() << "returned";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.exitCode, 0);
    }
    EXPECT_EQ(console.Transcript(), kBegin + "\n Could not write to NoFolder/Trial.txt\n");
    // The missing folder is not created on the way.
    EXPECT_EQ(Listing(), "ECOSrce.txt;");
}

TEST_F(KeyCodeConversionRun, TheNotesAreNothingButCommentsToTheReader) {
    // The notes stay on top of a list that the Phase II reader may be given, so they must not add
    // an entry to its count.
    WriteFile("Notes.txt", kNotes);
    ScriptedConsole console;
    MasterWorkRec work;
    LoadMasterEntries(console, MasterPhase::LineMaster, "Notes.txt", work);
    EXPECT_EQ(work.EntryCount, 0);
    EXPECT_EQ(console.Transcript(), "\n Beginning Phase II... \n\n 0 key code lines read from Notes.txt\n");
}

TEST_F(KeyCodeConversionRun, OpenForOverwriteCutsTheNameAndCreatesNothingUntilCommitted) {
    // Of the 70 characters 63 are kept, and the file is created under the shortened name, so later
    // checks must use that one.
    const std::string longName = std::string(70, 'n');
    std::optional<FileReplacement> file;
    ScriptedConsole console;
    ASSERT_TRUE(OpenForOverwrite(console, file, longName));
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->Target(), longName.substr(0, 63));
    WriteProofingNotes(*file);
    // The notes are already written to the replacement at this point, yet the target appears only
    // with Commit(), which returns 0 on success.
    EXPECT_FALSE(Exists(longName.substr(0, 63)));
    ASSERT_EQ(file->Commit(), 0);
    EXPECT_EQ(ReadFile(longName.substr(0, 63)), kNotes);
    EXPECT_EQ(console.Transcript(), "");
}

}  // namespace
}  // namespace kelmarix

namespace kelmarix {
namespace {

// Phase I's output onto every kind of target; an existing one is overwritten when asked.
TEST_F(KeyCodeConversionRun, OutputOntoEveryKindOfTarget) {
    // This list has CR LF line ends, where the other tests use bare LF.
    WriteFile("ECOSrce.txt", "A00 Polish\r\n1.b4\r\n");
    testing::RunFileTargetCases(
        [](const std::string& target) {
            // The script holds one "y" if the target exists and is empty otherwise, matching
            // whether the question will be asked.
            ScriptedConsole console(std::vector<std::string>(FileExists(target) ? 1 : 0, "y"));
            try {
                ConvertKeyCodeList(console, "ECOSrce.txt", target);
            } catch (const ProgramExit&) {
                // A run that was ended hands back its whole transcript, in which the failure
                // message is looked for; the empty string below stands for success.
                return console.Transcript();
            }
            return std::string();
        },
        [](int) { return std::string(" Could not write to "); });
}

}  // namespace
}  // namespace kelmarix
