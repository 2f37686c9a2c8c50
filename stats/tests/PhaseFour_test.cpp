// Phase IV: the reset, the loading of tally and line texts, and the dialogue with its listings on the
// console and in the statistics file, as whole transcripts.
#include "stats/PhaseFour.h"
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
#include "pgn/GameFile.h"
#include "stats/TallyFile.h"

namespace kelmarix {
namespace {

// The members stand in the order of a line in Kelmarix.NX1, moves first and heading after the
// mark, while both the console listing and the statistics file put the heading first.
struct IndexLineText {
    std::string moves;
    std::string heading;
};

// The position in this table is the position of the line's counter in the tally file: counts {0,
// 5} give "e4 e5" no hits and "d4 d5 c4" five. The tests refer to lines by these positions, so
// reordering the entries changes many expected texts.
const std::vector<IndexLineText> kIndex = {
    {"e4 e5", "C20 King's pawn game"},
    {"d4 d5 c4", "D06 Queen's Gambit"},
    {"e4 c6 d4 d5 e5", "B12 Caro-Kann: Advance variation"},
    {"c4", "A10 English opening"},
};

// The texts of a run that loads its files; the statistics file is toss.txt.
const std::string kLoaded =
    "\n"
    " Loading index 3\n"
    "\n"
    " Loading index 1\n"
    "\n"
    " To send lines to file toss.txt follow your selection\n"
    " number with an \"F\" (eg, 8f).\n"
    " Note: hit counts max out at 255\n";

// Builds the text from the introduction to the echo of the first answer. The size is the number of
// counters in the tally, which can be smaller than the number of lines in the index. The scripted
// console records each typed line behind its prompt, which is why the answer and a line end close
// the text.
std::string FirstPrompt(int size, int least, int most, const std::string& typed) {
    return "\n There are " + std::to_string(size) + " opening lines with hits ranging from " +
           std::to_string(least) + " to " + std::to_string(most) +
           ".\n"
           " Enter a hit value for a display of the lines.\n"
           "\n"
           " When done, press Enter\n"
           "\n"
           " Hits > " +
           typed + "\n";
}

// Builds every prompt for hits after the first one in a run. When the answer before it carried a
// working file mark, the "sent to file" message comes in front, with one more blank line before
// the prompt.
std::string NextPrompt(int least, int most, const std::string& typed, bool sentToFile = false) {
    return std::string(sentToFile ? "\n sent to file\n\n" : "\n") + " Enter a value between " +
           std::to_string(least) + " and " + std::to_string(most) + "...\n\n Hits > " + typed + "\n";
}

// This question follows an empty answer at the hits prompt and also an answer that is not a
// number. Only a yes leads back to the hits prompt.
std::string Continue(const std::string& typed) {
    return "\n continue? (y/n) > " + typed + "\n";
}

// One index line takes two console lines, heading and then moves; the paging test counts on this.
std::string Shown(const IndexLineText& line) {
    return " " + line.heading + "\n     " + line.moves + "\n";
}

// The form of an index line in the statistics file, for example "C20 King's pawn game", a line
// end, then "1.e4 e5 *". Only the first move gets a number, and the star is the result mark that
// closes the game.
std::string AsGame(const IndexLineText& line) {
    return line.heading + "\r\n1." + line.moves + " *\r\n";
}

// Written once for each run that opens the statistics file, before its first listing, so a file
// that was appended to holds it several times.
const std::string kNote = "\r\nNote: these lines can be read with chess reader, Pelnoro\r\n";

// The text stops at the prompt, so each test adds the typed answer, its line end and the blank
// line that follows.
const std::string kFileQuestion =
    "\n"
    " The file toss.txt already exists\n"
    "\n"
    " Enter option...\n"
    "\n"
    "   a - append (default)\n"
    "   o - overwrite\n"
    "   c - cancel\n"
    " > ";

// Prepares the index files, runs the dialogue with scripted answers and keeps what came of it. A
// test writes files, calls Run with the lines a user would type, and compares the whole
// transcript, the exit code and the files left behind. The tally handle belongs to the fixture, so
// it lives on through several runs of one test.
class PhaseFourTest : public testing::WorkFolderTest {
  protected:
    // Writes the tally file with the given counts and Kelmarix.NX1 with the given lines (by default the
    // first lines of kIndex, one per count).
    static void WriteFiles(const std::vector<uint8_t>& counts, const std::vector<IndexLineText>& lines) {
        // The tally file is bare bytes, one per index line and without a header: counts {1, 2}
        // make a file of two bytes.
        WriteFile(std::string(kTallyFileName), std::string(counts.begin(), counts.end()));
        std::string nx1;
        // A blank and the mark ">" stand between moves and heading, and each line ends with CR LF,
        // as in "c4 >A10 English opening".
        for (const IndexLineText& line : lines) nx1 += line.moves + " >" + line.heading + "\r\n";
        WriteFile("Kelmarix.NX1", nx1);
    }
    // Takes at most as many counts as kIndex has lines, which is four; more would move the end
    // iterator past the table.
    static void WriteFiles(const std::vector<uint8_t>& counts) {
        WriteFiles(counts, std::vector<IndexLineText>(kIndex.begin(), kIndex.begin() + counts.size()));
    }

    // Holds the console itself besides its transcript, so a test can still ask for error boxes,
    // cleared screens or whether it was closed.
    struct Outcome {
        std::string transcript;
        std::optional<int> exitCode;  // nothing: RunPhaseFour returned
        ScriptedConsole console;
    };
    // The typed lines must match the questions of the run exactly, one for each prompt that is
    // reached. The default arguments give a normal run without reset that names toss.txt as its
    // statistics file.
    Outcome Run(std::vector<std::string> typed, uint8_t reset = 0, const std::string& stats = "toss.txt") {
        Outcome outcome{"", std::nullopt, ScriptedConsole(std::move(typed))};
        // An end of the program arrives here as a ProgramExit exception. Catching it keeps the
        // test process alive and lets the transcript up to that moment be compared.
        try {
            RunPhaseFour(outcome.console, reset, stats, hitTally_);
        } catch (const ProgramExit& exit) {
            outcome.exitCode = exit.exitCode;
        }
        outcome.transcript = outcome.console.Transcript();
        // A run that ends too early would leave answers behind, so this check also proves that
        // each expected question was asked.
        EXPECT_EQ(outcome.console.LinesLeft(), 0u) << "typed lines left unread";
        return outcome;
    }

    // RunPhaseFour fills this handle, and the tests look at it afterwards: it is empty after a
    // reset or when the tally file is missing, and holds the loaded counters after a normal run.
    TallyHandle hitTally_;
};

// The heading is everything after the first ">", and the moves are everything before it less one
// character. In "e4 >B00 a > b" the mark is at position 3, so the moves are the first two
// characters and the second ">" stays in the heading. With the mark at position 0 there is no
// character to drop and the moves are empty.
TEST(ReportLine, SplitAtTheFirstMark) {
    struct Row {
        std::string line;
        std::optional<ReportLine> expected;
    };
    const std::vector<Row> rows = {
        {"b4 >A00 Polish (Sokolsky) opening", ReportLine{"A00 Polish (Sokolsky) opening", "b4"}},
        {"e4 c6 d4 d5 e5 >B12 Caro-Kann: Advance variation",
         ReportLine{"B12 Caro-Kann: Advance variation", "e4 c6 d4 d5 e5"}},
        {"e4 >B00 a > b", ReportLine{"B00 a > b", "e4"}},
        {" >A00 no moves", ReportLine{"A00 no moves", ""}},
        {">A00", ReportLine{"A00", ""}},
        {"e4 >", ReportLine{"", "e4"}},
        {"e4>B00", ReportLine{"B00", "e"}},  // the character before ">" is taken for the blank
        {"e4 e5 B00 no mark", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        const std::optional<ReportLine> got = ToReportLine(row.line);
        // Stops the test on a mismatch, because the comparisons below dereference the expected
        // value whenever a result was returned.
        ASSERT_EQ(got.has_value(), row.expected.has_value()) << "[" << row.line << "]";
        if (got) {
            EXPECT_EQ(got->Heading, row.expected->Heading) << "[" << row.line << "]";
            EXPECT_EQ(got->Moves, row.expected->Moves) << "[" << row.line << "]";
        }
    }
}

// A reset asks nothing and returns normally whether or not there was a tally to erase; only the
// message differs.
TEST_F(PhaseFourTest, ResetErasesTheTallyFile) {
    struct Row {
        const char* name;
        bool tallyFile;
        std::string transcript;
    };
    const std::vector<Row> rows = {
        {"with a tally file", true, "\n index file Kelmarix.NX3 erased\n"},
        {"without one", false, "\n recording has already been reset\n"},
    };
    for (const Row& row : rows) {
        // Each row starts without a tally file, so the second one does not depend on what the
        // first left behind.
        std::filesystem::remove(std::string(kTallyFileName));
        if (row.tallyFile) WriteFiles({1, 2});
        // The empty script shows that no question is asked, and the nonzero second argument
        // selects the reset.
        const Outcome outcome = Run({}, 1);
        EXPECT_EQ(outcome.transcript, row.transcript) << row.name;
        EXPECT_FALSE(outcome.exitCode) << row.name;
        EXPECT_FALSE(Exists(std::string(kTallyFileName))) << row.name;
        EXPECT_FALSE(hitTally_) << row.name;
    }
}

// A missing tally file is not an error that ends the program: two messages appear and RunPhaseFour
// returns. The first message is the one LoadTally prints when the number of lines is not known.
TEST_F(PhaseFourTest, NoTallyFile) {
    // Writes both files, so that after the removal below an index file still exists and the
    // missing tally alone decides the outcome.
    WriteFiles({});
    std::filesystem::remove(std::string(kTallyFileName));
    const Outcome outcome = Run({});
    EXPECT_EQ(outcome.transcript,
              "\n"
              " Index file 3 could not be found. No statistics possible\n"
              "\n"
              " no statistics possible (Kelmarix.NX3 missing)\n");
    EXPECT_FALSE(outcome.exitCode);
    EXPECT_FALSE(hitTally_);
}

// The tally is read before the index, so both loading messages come before the error. An index is
// refused when it is absent, when a line that is needed has no mark, or when it has fewer lines
// than the tally has counters; the last row is that case with one counter and no line at all.
TEST_F(PhaseFourTest, IndexThatCannotServe) {
    struct Row {
        const char* name;
        std::vector<uint8_t> counts;
        std::optional<std::string> nx1;  // nothing: absent
        std::string message;
    };
    const std::vector<Row> rows = {
        {"no index", {1, 2}, std::nullopt, "can't read .NX1 index"},
        {"a line without the mark",
         {1, 2},
         "e4 >B00 King's pawn\r\nd4 A40 Queen's pawn\r\n",
         ".NX1 index file damaged"},
        {"tally longer than the index",
         {1, 2, 3},
         "e4 >B00 King's pawn\r\nd4 >A40 Queen's pawn\r\n",
         ".NX1 index file damaged"},
        {"empty index", {0}, "", ".NX1 index file damaged"},
    };
    for (const Row& row : rows) {
        std::filesystem::remove("Kelmarix.NX1");
        WriteFile(std::string(kTallyFileName), std::string(row.counts.begin(), row.counts.end()));
        if (row.nx1) WriteFile("Kelmarix.NX1", *row.nx1);
        // The single empty line answers "Press Enter to Halt".
        const Outcome outcome = Run({""});
        EXPECT_EQ(outcome.transcript,
                  "\n"
                  " Loading index 3\n"
                  "\n"
                  " Loading index 1\n"
                  "\n"
                  "Terminating Error: " +
                      row.message + "\nPress Enter to Halt...\n")
            << row.name;
        // This error ends the program with code 0, unlike a failed file operation, which ends with
        // kErrorBoxExitCode.
        EXPECT_EQ(outcome.exitCode, 0) << row.name;
    }
}

// The tally decides how many lines take part. With two counters and four index lines the prompt
// speaks of two lines, and the last two index lines are left out.
TEST_F(PhaseFourTest, IndexLongerThanTheTallyIsReadAsFarAsTheTally) {
    WriteFiles({3, 1}, kIndex);
    const Outcome outcome = Run({"1", "", "n"});
    EXPECT_EQ(outcome.transcript, kLoaded + FirstPrompt(2, 1, 3, "1") + "\n" + Shown(kIndex[1]) +
                                      NextPrompt(1, 3, "") + Continue("n"));
}

// The range runs from the smallest to the largest counter, and counters of 0 take part in it. The
// expected text is written out in full here instead of using kLoaded and FirstPrompt, so a mistake
// in those helpers would show up.
TEST_F(PhaseFourTest, Introduction) {
    struct Row {
        std::vector<uint8_t> counts;
        std::string range;
    };
    const std::vector<Row> rows = {
        {{2, 5, 7}, "from 2 to 7."},
        {{0, 5, 7}, "from 0 to 7."},
        {{0, 0, 0}, "from 0 to 0."},
    };
    for (const Row& row : rows) {
        WriteFiles(row.counts);
        const Outcome outcome = Run({"", "n"});
        EXPECT_EQ(outcome.transcript,
                  "\n"
                  " Loading index 3\n"
                  "\n"
                  " Loading index 1\n"
                  "\n"
                  " To send lines to file toss.txt follow your selection\n"
                  " number with an \"F\" (eg, 8f).\n"
                  " Note: hit counts max out at 255\n"
                  "\n"
                  " There are 3 opening lines with hits ranging " +
                      row.range +
                      "\n"
                      " Enter a hit value for a display of the lines.\n"
                      "\n"
                      " When done, press Enter\n"
                      "\n"
                      " Hits > \n"
                      "\n"
                      " continue? (y/n) > n\n")
            << row.range;
        EXPECT_FALSE(outcome.exitCode) << row.range;
        // The statistics file is created only when an answer asks for it, not when its name is
        // announced.
        EXPECT_FALSE(Exists("toss.txt")) << row.range;
        // Needed before the handle is dereferenced below; a failure here ends the test instead of
        // crashing it.
        ASSERT_TRUE(hitTally_);
        EXPECT_EQ(hitTally_->Counters, row.counts) << row.range;
    }
}

// An answer that equals a count lists its lines at once. One without a match steps down to the
// nearest smaller count, and one above the largest count first asks and then searches from the
// top. Text that is not a number is handled like an empty answer.
TEST_F(PhaseFourTest, Answers) {
    // Counts 0, 5, 7 and 7 on the four lines.
    struct Row {
        const char* name;
        std::vector<std::string> typed;
        std::string dialogue;  // after the first " Hits > " and its answer
    };
    // This message appears only when the listed count differs from the typed one: no line has 6
    // hits, so the search goes down to 5.
    const std::string found5 = "\n found 5 hits\n";
    // The usual close of a dialogue: an empty answer at the hits prompt and then "n" at the
    // question to continue.
    const std::string end = NextPrompt(0, 7, "") + Continue("n");
    // The search downwards ends at 1. From 3 it passes 2 and stops at 1, reports that value and
    // then says nothing was found, although the first line has a count of 0; lines without hits
    // are listed only for an answer that reads as 0. The number with eleven digits is such an
    // answer, so it lists them too.
    const std::vector<Row> rows = {
        {"6: the nearest count below", {"6", "", "n"}, found5 + "\n" + Shown(kIndex[1]) + end},
        {"5: no search", {"5", "", "n"}, "\n" + Shown(kIndex[1]) + end},
        {"0: the lines without hits", {"0", "", "n"}, "\n" + Shown(kIndex[0]) + end},
        {"7: two lines", {"7", "", "n"}, "\n" + Shown(kIndex[2]) + Shown(kIndex[3]) + end},
        {"3: down to 1, which no line has",
         {"3", "", "n"},
         "\n found 1 hits\n\n specified hits not found\n" + end},
        {"300, yes: the largest count",
         {"300", "y", "", "n"},
         "\n out of range. more? (y/n) > y\n\n found 7 hits\n\n" + Shown(kIndex[2]) + Shown(kIndex[3]) + end},
        {"300, no: as an empty answer",
         {"300", "n", "n"},
         "\n out of range. more? (y/n) > n\n" + Continue("n")},
        {"300, no, then yes at continue",
         {"300", "n", "y", "7", "", "n"},
         "\n out of range. more? (y/n) > n\n" + Continue("y") + NextPrompt(0, 7, "7") + "\n" +
             Shown(kIndex[2]) + Shown(kIndex[3]) + end},
        {"blanks around the number", {"  5 ", "", "n"}, "\n" + Shown(kIndex[1]) + end},
        {"not a number", {"5x", "n"}, Continue("n")},
        {"a number with a sign", {"+5", "n"}, Continue("n")},
        {"too many digits for a number: 0", {"99999999999", "", "n"}, "\n" + Shown(kIndex[0]) + end},
        {"empty, then yes",
         {"", "y", "0", "", "n"},
         Continue("y") + NextPrompt(0, 7, "0") + "\n" + Shown(kIndex[0]) + end},
        {"empty, then anything but yes", {"", "x"}, Continue("x")},
        {"one listing after another",
         {"5", "7", "", "n"},
         "\n" + Shown(kIndex[1]) + NextPrompt(0, 7, "7") + "\n" + Shown(kIndex[2]) + Shown(kIndex[3]) + end},
    };
    for (const Row& row : rows) {
        // Written anew for each row, so that every dialogue starts from the same counts.
        WriteFiles({0, 5, 7, 7});
        const Outcome outcome = Run(row.typed);
        // The first answer belongs to the first prompt, so the rows describe only what comes after
        // it.
        EXPECT_EQ(outcome.transcript, kLoaded + FirstPrompt(4, 0, 7, row.typed[0]) + row.dialogue)
            << row.name;
        EXPECT_FALSE(outcome.exitCode) << row.name;
        EXPECT_FALSE(Exists("toss.txt")) << row.name;
        ASSERT_TRUE(hitTally_) << row.name;
        EXPECT_EQ(hitTally_->Counters, (std::vector<uint8_t>{0, 5, 7, 7})) << row.name;
        // The length is given because the text starts with a zero byte, which would otherwise end
        // it at once. Showing statistics must leave the tally file as it was.
        EXPECT_EQ(ReadFile(std::string(kTallyFileName)), std::string("\x00\x05\x07\x07", 4)) << row.name;
    }
}

TEST_F(PhaseFourTest, ListingToTheStatisticsFile) {
    // Counts 8, 0, 8, 3: 8f writes the two lines with 8 hits to the file, nothing to the console.
    WriteFiles({8, 0, 8, 3});
    // The file mark holds for one answer only: after "8f" the plain "3" is listed on the console
    // again.
    const Outcome outcome = Run({"8f", "3", "", "n"});
    EXPECT_EQ(outcome.transcript, kLoaded + FirstPrompt(4, 0, 8, "8f") + "\n" + NextPrompt(0, 8, "3", true) +
                                      "\n" + Shown(kIndex[3]) + NextPrompt(0, 8, "") + Continue("n") +
                                      "\n output in toss.txt\n");
    EXPECT_FALSE(outcome.exitCode);
    EXPECT_EQ(ReadFile("toss.txt"), kNote + "\r\nHits: 8\r\n" + AsGame(kIndex[0]) + AsGame(kIndex[2]));
    // The whole folder is compared, so a working file left behind by the run would fail the test.
    EXPECT_EQ(Listing(), "Kelmarix.NX1;Kelmarix.NX3;toss.txt;");
}

// One F in either case sends the listing to the file, before or after the number, and a blank
// between them does no harm. A second F makes the answer something other than a number, so "8ff"
// lists nothing.
TEST_F(PhaseFourTest, FileMarkAnywhereInTheAnswer) {
    struct Row {
        std::vector<std::string> typed;
        std::string dialogue;  // after the first " Hits > " and its answer, to the next " Hits > "
        std::string file;
    };
    const std::string listed = kNote + "\r\nHits: 8\r\n" + AsGame(kIndex[0]) + AsGame(kIndex[2]);
    const std::vector<Row> rows = {
        {{"8F", ""}, "\n", listed},
        {{"f8", ""}, "\n", listed},
        {{"8 f", ""}, "\n", listed},
        {{"9f", "y", ""}, "\n out of range. more? (y/n) > y\n\n found 8 hits\n\n", listed},
        // No number: the file is opened and its note written, but nothing is listed.
        {{"f", "y", ""}, Continue("y"), kNote},
        {{"8ff", "y", ""}, Continue("y"), kNote},
    };
    for (const Row& row : rows) {
        // Without this the file from the row before would bring up the question about an existing
        // file, for which the rows have no answer.
        std::filesystem::remove("toss.txt");
        WriteFiles({8, 0, 8, 3});
        std::vector<std::string> typed = row.typed;
        // All rows end with the same answer at the last question, so it is added here.
        typed.push_back("n");
        const Outcome outcome = Run(typed);
        EXPECT_EQ(ReadFile("toss.txt"), row.file) << row.typed[0];
        // The next prompt reports "sent to file" in all rows, even in the two where only the note
        // was written, because the file was opened there as well.
        EXPECT_EQ(outcome.transcript, kLoaded + FirstPrompt(4, 0, 8, row.typed[0]) + row.dialogue +
                                          NextPrompt(0, 8, "", true) + Continue("n") +
                                          "\n output in toss.txt\n")
            << row.typed[0];
    }
}

// The question about an existing file comes at the first answer with a file mark, not at the start
// of the run. Appending is the default. Cancelling sends that one listing to the console and does
// not settle the matter, so the next F asks again.
TEST_F(PhaseFourTest, ExistingStatisticsFile) {
    struct Row {
        const char* name;
        std::vector<std::string> typed;
        std::string dialogue;  // after the first " Hits > " and its answer
        std::string file;
    };
    const std::string earlier = "earlier run\r\n";
    const std::string listed = kNote + "\r\nHits: 3\r\n" + AsGame(kIndex[3]);
    // The closing line that names the file is printed only when the run has opened it; the last
    // row cancels and therefore does not use this text.
    const std::string end = NextPrompt(0, 8, "", true) + Continue("n") + "\n output in toss.txt\n";
    const std::vector<Row> rows = {
        {"empty answer appends", {"3f", "", "", "n"}, kFileQuestion + "\n\n" + end, earlier + listed},
        {"a appends", {"3f", "a", "", "n"}, kFileQuestion + "a\n\n" + end, earlier + listed},
        {"o overwrites", {"3f", "o", "", "n"}, kFileQuestion + "o\n\n" + end, listed},
        {"c lists on the console and asks again at the next F",
         {"3f", "c", "3f", "o", "", "n"},
         kFileQuestion + "c\n\n" + Shown(kIndex[3]) + NextPrompt(0, 8, "3f") + kFileQuestion + "o\n\n" + end,
         listed},
        {"c and no other F leaves the file alone",
         {"3f", "c", "", "n"},
         kFileQuestion + "c\n\n" + Shown(kIndex[3]) + NextPrompt(0, 8, "") + Continue("n"),
         earlier},
    };
    for (const Row& row : rows) {
        WriteFiles({8, 0, 8, 3});
        // Restored for each row, since the rows before it append to the file or overwrite it.
        WriteFile("toss.txt", earlier);
        const Outcome outcome = Run(row.typed);
        EXPECT_EQ(outcome.transcript, kLoaded + FirstPrompt(4, 0, 8, "3f") + row.dialogue) << row.name;
        EXPECT_EQ(ReadFile("toss.txt"), row.file) << row.name;
        EXPECT_EQ(Listing(), "Kelmarix.NX1;Kelmarix.NX3;toss.txt;") << row.name;
    }
}

// The second run finds the file of the first and must answer the question with "a". Its own note
// goes between the two listings, and "0f" shows that lines without hits can be sent to the file
// too.
TEST_F(PhaseFourTest, TwoRunsAppend) {
    WriteFiles({8, 0, 8, 3});
    Run({"3f", "", "n"});
    Run({"0f", "a", "", "n"});
    EXPECT_EQ(ReadFile("toss.txt"),
              kNote + "\r\nHits: 3\r\n" + AsGame(kIndex[3]) + kNote + "\r\nHits: 0\r\n" + AsGame(kIndex[1]));
}

// Quitting is accepted at each prompt tried here and in either case, and ends the program with
// code 0. In the second row a listing has already been reported as sent, yet the file still holds
// only its earlier text: output reaches it when the dialogue ends normally, not while it is going
// on.
TEST_F(PhaseFourTest, QuitEndsTheProgramAndKeepsTheEarlierFile) {
    struct Row {
        const char* name;
        std::vector<std::string> typed;
        std::string dialogue;
    };
    const std::vector<Row> rows = {
        {"q at the hits prompt", {"q"}, ""},
        {"Quit after a listing to the file",
         {"8f", "a", "QUIT"},
         kFileQuestion + "a\n\n" + NextPrompt(0, 8, "QUIT", true)},
        {"q at out of range", {"9", "q"}, "\n out of range. more? (y/n) > q\n"},
        {"q at continue", {"", "q"}, Continue("q")},
    };
    for (const Row& row : rows) {
        WriteFiles({8, 0, 8, 3});
        WriteFile("toss.txt", "earlier run\r\n");
        const Outcome outcome = Run(row.typed);
        EXPECT_EQ(outcome.transcript, kLoaded + FirstPrompt(4, 0, 8, row.typed[0]) + row.dialogue)
            << row.name;
        EXPECT_EQ(outcome.exitCode, 0) << row.name;
        EXPECT_TRUE(outcome.console.Closed()) << row.name;
        EXPECT_EQ(ReadFile("toss.txt"), "earlier run\r\n") << row.name;
        EXPECT_EQ(Listing(), "Kelmarix.NX1;Kelmarix.NX3;toss.txt;") << row.name;
    }
}

// The folder in the path does not exist. No question about an existing file comes up, so "8f" is
// the only answer read before the error box ends the program.
TEST_F(PhaseFourTest, StatisticsFileThatCannotBeOpened) {
    WriteFiles({8, 0, 8, 3});
    const Outcome outcome = Run({"8f"}, 0, "no/such/toss.txt");
    EXPECT_EQ(outcome.exitCode, kErrorBoxExitCode);
    // Must hold before the first box is indexed below.
    ASSERT_EQ(outcome.console.ErrorBoxes().size(), 1u);
    EXPECT_EQ(outcome.console.ErrorBoxes()[0], "An I/O error has occurred at 463. The result code is 2");
}

// Twelve lines with the same count: 24 console lines, a pause after the 22nd.
TEST_F(PhaseFourTest, Paging) {
    // All lines share the same moves and differ in the number at the end of the heading, so a
    // skipped or repeated line can be told apart in the transcript.
    std::vector<IndexLineText> index;
    for (int i = 1; i <= 13; ++i) index.push_back({"b4 e5", "A00 Polish opening " + std::to_string(i)});
    std::vector<uint8_t> counts(13, 4);
    counts[6] = 1;  // line 7 is not listed
    std::string first11;
    for (int i = 0; i < 12; ++i) first11 += i == 6 ? "" : Shown(index[static_cast<std::size_t>(i)]);
    // Enter clears the screen and goes on, q in either case ends the program, and other text stops
    // the listing and returns to the hits prompt.
    const std::string pause = "\n Press Enter for more (else type c) > ";
    struct Row {
        const char* name;
        std::vector<std::string> typed;
        std::string dialogue;
        std::optional<int> exitCode;
    };
    const std::vector<Row> rows = {
        {"Enter clears and goes on",
         {"4", "", "", "n"},
         "\n" + first11 + pause + "\n<clear>\n" + Shown(index[12]) + NextPrompt(1, 4, "") + Continue("n"),
         std::nullopt},
        {"c stops the listing",
         {"4", "c", "", "n"},
         "\n" + first11 + pause + "c\n" + NextPrompt(1, 4, "") + Continue("n"),
         std::nullopt},
        {"any other text stops it",
         {"4", "more", "", "n"},
         "\n" + first11 + pause + "more\n" + NextPrompt(1, 4, "") + Continue("n"),
         std::nullopt},
        {"q ends the program", {"4", "q"}, "\n" + first11 + pause + "q\n", 0},
        {"Q too", {"4", "Q"}, "\n" + first11 + pause + "Q\n", 0},
        {"to the file: no pause",
         {"4f", "", "n"},
         "\n" + NextPrompt(1, 4, "", true) + Continue("n") + "\n output in toss.txt\n",
         std::nullopt},
    };
    for (const Row& row : rows) {
        // The last row creates the file; removing it first keeps the question about an existing
        // file out of the dialogue.
        std::filesystem::remove("toss.txt");
        WriteFiles(counts, index);
        const Outcome outcome = Run(row.typed);
        EXPECT_EQ(outcome.transcript, kLoaded + FirstPrompt(13, 1, 4, row.typed[0]) + row.dialogue)
            << row.name;
        EXPECT_EQ(outcome.exitCode, row.exitCode) << row.name;
        // Only the first row clears the screen. The row with "4f" also has an empty second answer,
        // but that one answers the hits prompt and not a pause, which is why the first answer is
        // tested too.
        EXPECT_EQ(outcome.console.ClearCount(), row.typed[1].empty() && row.typed[0] == "4" ? 1 : 0)
            << row.name;
    }
}

// Every listed line is a small game that a PGN reader loads: its heading before move 1, its moves, and
// the result mark.
TEST_F(PhaseFourTest, StatisticsFileReadsAsGames) {
    WriteFiles({8, 0, 8, 3});
    Run({"8f", "3f", "", "n"});
    Run({"0f", "a", "", "n"});
    const std::vector<IndexLineText> listed = {kIndex[0], kIndex[2], kIndex[3], kIndex[1]};

    ScriptedConsole console;
    GameTable table;
    std::string errorText;
    ASSERT_TRUE(LoadGameFile(console, "toss.txt", table, errorText)) << errorText;
    // The reader has nothing to say about the file, so the notes and the "Hits" lines between the
    // games do not disturb it.
    EXPECT_EQ(console.Transcript(), "");
    ASSERT_EQ(table.GameCount, static_cast<int16_t>(listed.size()));
    ASSERT_EQ(table.Games.size(), listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const GameEntry& game = table.Games[i];
        EXPECT_FALSE(game.Rejected) << "game " << i + 1;
        const std::string before = game.GameText.substr(0, static_cast<std::size_t>(game.MovesStart));
        // Only the end of the text before the moves is compared, since the note and the "Hits"
        // line may come before the heading. The line end counts as a single CR here, although the
        // file holds CR LF.
        EXPECT_TRUE(before.ends_with(listed[i].heading + "\r")) << "game " << i + 1 << ": " << before;
        // The moves part begins with the move number and stops before the blank and the star,
        // which are checked separately below.
        EXPECT_EQ(game.GameText.substr(static_cast<std::size_t>(game.MovesStart),
                                       static_cast<std::size_t>(game.MovesLength)),
                  "1." + listed[i].moves)
            << "game " << i + 1;
        EXPECT_TRUE(game.GameText.ends_with(" *")) << "game " << i + 1;
    }
}

// The last argument moves only the index files to another folder. The scripts call RunPhaseFour
// directly because Run has no parameter for it.
TEST_F(PhaseFourTest, IndexFilesInAnotherFolder) {
    std::filesystem::create_directory("index");
    WriteFile("index/Kelmarix.NX3", std::string("\x02\x05", 2));
    WriteFile("index/Kelmarix.NX1", "e4 e5 >C20 King's pawn game\r\nd4 d5 c4 >D06 Queen's Gambit\r\n");
    ScriptedConsole console({"5", "", "n"});
    RunPhaseFour(console, 0, "toss.txt", hitTally_, "index");
    EXPECT_EQ(console.Transcript(), kLoaded + FirstPrompt(2, 2, 5, "5") + "\n" + Shown(kIndex[1]) +
                                        NextPrompt(2, 5, "") + Continue("n"));

    ScriptedConsole reset;
    // The reset in the same folder erases the tally and leaves Kelmarix.NX1 in place.
    RunPhaseFour(reset, 1, "toss.txt", hitTally_, "index");
    EXPECT_EQ(reset.Transcript(), "\n index file Kelmarix.NX3 erased\n");
    EXPECT_EQ(Listing("index"), "Kelmarix.NX1;");
    // No answer carried a file mark, so nothing was written beside the folder.
    EXPECT_EQ(Listing(), "index;");
}

}  // namespace
}  // namespace kelmarix

namespace kelmarix {
namespace {

// The statistics file onto every kind of target; an existing one is overwritten when asked.
TEST_F(PhaseFourTest, StatisticsFileOntoEveryKindOfTarget) {
    WriteFiles({8, 0, 8, 3});
    // The first function runs a full dialogue onto the given target and returns an empty text when
    // it ends normally, or else everything the user was shown. The second one gives the wording
    // that belongs to a result code.
    testing::RunFileTargetCases(
        [this](const std::string& target) {
            std::vector<std::string> typed = {"8f"};
            // The extra answer is needed only when the target exists, because only then is the
            // question asked; a fixed script would put the later answers at the wrong prompts.
            if (FileExists(target)) typed.push_back("o");
            typed.insert(typed.end(), {"", "n"});
            ScriptedConsole console(typed);
            try {
                RunPhaseFour(console, 0, target, hitTally_);
            } catch (const ProgramExit&) {
                std::string shown = console.Transcript();
                // The result code stands in the error box and not in the transcript, so the boxes
                // are added to the returned text.
                for (const std::string& box : console.ErrorBoxes()) shown += "\n" + box;
                return shown;
            }
            return std::string();
        },
        [](int code) { return "The result code is " + std::to_string(code); });
}

}  // namespace
}  // namespace kelmarix
