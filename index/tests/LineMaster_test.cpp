// LineMaster_test.cpp
#include "index/LineMaster.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/ScriptedConsole.h"
#include "console/Termination.h"
#include "files/tests/WorkFolder.h"

namespace kelmarix {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The table marks the borders of what counts as notation. A move may carry a number up to 30, so
// 30.Nf3 passes and 31.Nf3 does not; a number needs a move behind it, so 1. alone fails. Results
// such as 1-0 and 1/2 count, while * does not, and a code like A00 must fail or heads would be
// taken for moves.
TEST(LineMasterTest, RecognisesNotationTokens) {
    const std::pair<const char*, bool> cases[] = {
        {"e4", true},      {"Nf3", true},     {"O-O", true},        {"O-O-O", true},   {"0-0", true},
        {"cxd4", true},    {"Nxd5", true},    {"Rfe1", true},       {"N1d2", true},    {"e8=Q+", true},
        {"1.e4", true},    {"30.Nf3", true},  {"1/2", true},        {"1/2-1/2", true}, {"1-0", true},
        {"0-1", true},     {"31.Nf3", false}, {"1...e5", false},    {"*", false},      {"line", false},
        {"A00", false},    {"1.", false},     {"Nbd7xe5+!", false}, {"x.1.e4", false}, {"e", false},
        {"Qh4xe1+", true},
    };
    ScriptedConsole console;
    for (const auto& [word, expected] : cases) {
        EXPECT_EQ(IsNotationToken(console, word), expected) << word;
    }
}

// Move numbers too long for a 32-bit value are above 30 all the same; leading zeros do not count.
TEST(LineMasterTest, JudgesLongMoveNumbersByTheirValue) {
    // 4294967297 is 2 to the power of 32 plus 1, so a 32-bit value that wrapped would read it as
    // move 1 and accept it. Thirteen digits with leading zeros must still be judged as 31 or 1.
    const std::pair<const char*, bool> cases[] = {
        {"99999999999.Nf3", false},
        {"4294967297.e4", false},
        {"0000000000031.Nf3", false},
        {"0000000000001.e4", true},
    };
    ScriptedConsole console;
    for (const auto& [word, expected] : cases) {
        EXPECT_EQ(IsNotationToken(console, word), expected) << word;
    }
}

// IsNotationLine answers and edits at once: a line accepted as notation comes back without its
// variations and with move numbers joined to their moves, while a rejected line comes back
// unchanged. A closing bracket without an opening one drops all before it, so e4 e5) 2.Nf3 leaves
// 2.Nf3, and an unclosed one drops the rest. In the table six moves followed by words still pass,
// but four moves and a word do not.
TEST(LineMasterTest, PreparesAndRecognisesNotationLines) {
    struct Case {
        const char* line;
        bool notation;
        const char* after;
    };
    const Case cases[] = {
        {"1. e4 e5 (1...c5) 2. Nf3 1/2", true, "1.e4 e5 2.Nf3 1/2"},
        {"1 . e4 e5", true, "1.e4 e5"},
        {"1.e4 e5;main line", false, "1.e4 e5;main line"},
        {"A00 Polish (Sokolsky) opening", false, "A00 Polish (Sokolsky) opening"},
        {"31.Nf3 Nf6", false, "31.Nf3 Nf6"},
        {"1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 and more words", true, "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 and more words"},
        {"1.e4 e5 2.Nf3 Nc6 remark", false, "1.e4 e5 2.Nf3 Nc6 remark"},
        {"1...e5 2.Nf3", false, "1...e5 2.Nf3"},
        {"e4 e5) 2.Nf3", true, "2.Nf3"},
        {"1.e4 (2.d4", true, "1.e4"},
        {"1.d4 ) d5 (", false, "1.d4 ) d5 ("},
        {"(1.e4)", false, "(1.e4)"},
    };
    ScriptedConsole console;
    for (const Case& c : cases) {
        // A fresh copy, because the call may change its argument.
        std::string line = c.line;
        EXPECT_EQ(IsNotationLine(console, line), c.notation) << c.line;
        EXPECT_EQ(line, c.after) << c.line;
    }
}

// Fixture that runs the loader on a file with given content. Load returns the entries as pairs of
// head and moves, which are easy to compare, and Transcript builds the text the console should
// have received around the messages of a case.
class LineMasterFileTest : public testing::WorkFolderTest {
  protected:
    // Loads the file in Phase II and returns the entries read.
    Entries Load(const std::string& content, ScriptedConsole& console) {
        WriteFile("Master.txt", content);
        MasterWorkRec work;
        LoadMasterEntries(console, MasterPhase::LineMaster, "Master.txt", work);
        // The count and the vector are kept side by side in the work record and have to agree
        // after each load.
        EXPECT_EQ(work.EntryCount, static_cast<int16_t>(work.Entries.size()));
        Entries out;
        for (const MasterEntry& entry : work.Entries) out.emplace_back(entry.EntryHead, entry.EntryMoves);
        return out;
    }
    static std::string Transcript(const std::string& messages, int count) {
        return "\n Beginning Phase II... \n" + messages + "\n " + std::to_string(count) +
               " key code lines read from Master.txt\n";
    }
};

TEST_F(LineMasterFileTest, CutsTheFileIntoEntries) {
    struct Case {
        const char* name;
        std::string content;
        Entries entries;
        std::string messages;  // lines shown between the first and the last
    };
    // Text lines are held until notation follows, and the last one held becomes the head. Each
    // held line after the first is announced as a comment, so in the second case the note names
    // B00 King's pawn, the very line that ends up as the head. A new entry starts holding afresh,
    // which is why A01 Larsen brings no note. Notation lines are joined with one blank, and a head
    // without notation, or notation without a head, gives no entry.
    const Case cases[] = {
        {"head, comment and two notation lines",
         "C60 Ruy Lopez\n; the main line\n1.e4 e5 2.Nf3 Nc6\n3.Bb5 1/2\n",
         {{"C60 Ruy Lopez", "1.e4 e5 2.Nf3 Nc6 3.Bb5 1/2"}},
         ""},
        {"the second text line is the head",
         "first words\nB00 King's pawn\n1.e4 1/2\n",
         {{"B00 King's pawn", "1.e4 1/2"}},
         " treating as comment: B00 King's pawn\n"},
        {"trailing comment after a blank",
         "C20 Open game\n1.e4 e5 ;main line\n",
         {{"C20 Open game", "1.e4 e5"}},
         ""},
        {"a semicolon without a blank is text",
         "C20\n1.e4 e5;main line\n1.d4 1/2\n",
         {{"1.e4 e5;main line", "1.d4 1/2"}},
         " treating as comment: 1.e4 e5;main line\n"},
        {"a text line ends the entry and begins the next",
         "A00 Polish\n1.b4 1/2\nA01 Larsen\n1.b3 1/2\n",
         {{"A00 Polish", "1.b4 1/2"}, {"A01 Larsen", "1.b3 1/2"}},
         ""},
        {"a head without notation at the end",
         "A00 Polish\n1.b4 1/2\nA01 Larsen\n",
         {{"A00 Polish", "1.b4 1/2"}},
         ""},
        {"notation without a head", "1.e4 e5 1/2\n", {}, ""},
        {"an empty file", "", {}, ""},
        {"only comments and blank lines", "; one\n\n   \n\t\n;two", {}, ""},
        {"tabs, CR LF ends and no final line end",
         "A00\tPolish \t opening\r\n\r\n1.b4\t\te5\r\n2.Bb2 1/2",
         {{"A00 Polish opening", "1.b4 e5 2.Bb2 1/2"}},
         ""},
        {"binary bytes are kept as text",
         std::string("A00 \x01\xff head\n1.b4 1/2\n"),
         {{"A00 \x01\xff head", "1.b4 1/2"}},
         ""},
        {"a move number above 30 makes a text line",
         "A00\n31.Nf3 Nf6\n1.Nf3 1/2\n",
         {{"31.Nf3 Nf6", "1.Nf3 1/2"}},
         " treating as comment: 31.Nf3 Nf6\n"},
        {"variations and spaced move numbers prepared",
         "C50\n1. e4 e5 (1...c5) 2. Nf3 1/2\n",
         {{"C50", "1.e4 e5 2.Nf3 1/2"}},
         ""},
    };
    // A new console for each case, so that transcripts do not run together. The expected count is
    // taken from the expected entries.
    for (const Case& c : cases) {
        ScriptedConsole console;
        EXPECT_EQ(Load(c.content, console), c.entries) << c.name;
        EXPECT_EQ(console.Transcript(), Transcript(c.messages, static_cast<int>(c.entries.size()))) << c.name;
    }
}

TEST_F(LineMasterFileTest, CutsLongLinesAndLongMoveTexts) {
    std::string moves;
    // Move numbers go from 30 back to 1, because a higher number would turn the line into text and
    // no entry would be read.
    for (int move = 1; moves.size() < 10000; move = move % 30 + 1)
        moves += std::to_string(move) + ".Nf3 Ng8 ";
    const std::string longHead(10000, 'H');
    ScriptedConsole console;
    // The notation line is given twice to show that the limit of 255 holds for the joined moves,
    // not just for one line. The rest of an overlong line is dropped and does not come back as a
    // line of its own, or there would be more than one entry.
    const Entries entries = Load(longHead + "\n" + moves + "\n" + moves + "\n", console);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, std::string(255, 'H'));
    EXPECT_EQ(entries[0].second.size(), 255u);
    EXPECT_EQ(entries[0].second.substr(0, 18), "1.Nf3 Ng8 2.Nf3 Ng");
}

// The comment line is 65525 characters long with its line end. The ten of A00 Polish bring that to
// 65535, so the CR is byte 65536, the last of the first block. A reader that looked for CR LF
// within one block would leave the CR in the head or see an extra line.
TEST_F(LineMasterFileTest, ReadsLinesAcrossTheReadBlocks) {
    // Blocks of the size a file is commonly read in.
    constexpr std::size_t kMasterReadBlock = 64 * 1024;
    // A comment line long enough that the head's CR is the last byte of the first block and its LF
    // the first byte of the next.
    const std::string crAtBlockEnd =
        ";" + std::string(kMasterReadBlock - std::string("A00 Polish").size() - 3, 'c') + "\n";
    // A head of many blocks, cut to its first 255 characters.
    const std::string longHead(3 * kMasterReadBlock + 100, 'H');
    struct Case {
        const char* name;
        std::string content;
        Entries entries;
    };
    const Case cases[] = {
        {"CR LF split between blocks",
         crAtBlockEnd + "A00 Polish\r\n1.b4 1/2\r\n",
         {{"A00 Polish", "1.b4 1/2"}}},
        {"a line longer than a block",
         longHead + "\r\n1.b4 1/2\r\nA01\r\n1.b3 1/2",
         {{std::string(kMaxText, 'H'), "1.b4 1/2"}, {"A01", "1.b3 1/2"}}},
    };
    // Guards the arithmetic above: changing the head in the content without changing the length
    // would move the CR off the border, and the case would pass without testing anything.
    ASSERT_EQ(crAtBlockEnd.size() + std::string("A00 Polish").size() + 1, kMasterReadBlock);
    for (const Case& c : cases) {
        ScriptedConsole console;
        EXPECT_EQ(Load(c.content, console), c.entries) << c.name;
    }
}

// Tests both sides of the limit: exactly the greatest number of entries loads in full, and one
// more ends the run instead of being dropped in silence.
TEST_F(LineMasterFileTest, LoadsTenThousandEntriesAndStopsAtTheNextOne) {
    std::string content;
    for (int i = 0; i < kMaxMasterEntries; ++i) content += "A00\n1.b4 1/2\n";
    {
        ScriptedConsole console;
        EXPECT_EQ(Load(content, console).size(), static_cast<std::size_t>(kMaxMasterEntries));
    }
    ScriptedConsole console({""});
    try {
        Load(content + "A01\n1.b3 1/2\n", console);
        // Reached if the loader returns normally, which would mean that the limit was not
        // enforced.
        FAIL() << "returned";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.exitCode, 0);
    }
    EXPECT_NE(console.Transcript().find("Terminating Error: Max lines (10000) exceeded\n"), std::string::npos)
        << console.Transcript().substr(0, 200);
}

// A hundred text lines can be held; the next one ends the run before the notation is reached. The
// message quotes the first held line, text 1, to show the user where the trouble begins, and the
// line that did not fit gets no note.
TEST_F(LineMasterFileTest, StopsAfterAHundredTextLinesBeforeNotation) {
    std::string content;
    for (int i = 1; i <= 101; ++i) content += "text " + std::to_string(i) + "\n";
    // The empty input line answers the prompt to press Enter that this stop shows.
    ScriptedConsole console({""});
    try {
        Load(content + "1.e4 1/2\n", console);
        FAIL() << "returned";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.exitCode, 0);
    }
    const std::string transcript = console.Transcript();
    EXPECT_NE(transcript.find(" treating as comment: text 100\n"), std::string::npos);
    EXPECT_EQ(transcript.find(" treating as comment: text 101"), std::string::npos);
    const std::string tail =
        " treating as comment: text 100\n"
        "\n Too much text preceding next line - beginning\n"
        " with: text 1\n\n"
        " (use preceding semi-colon to identify comment lines)\n\n"
        " Terminating. Press Enter...\n";
    ASSERT_GE(transcript.size(), tail.size());
    EXPECT_EQ(transcript.substr(transcript.size() - tail.size()), tail);
}

// The other side of the same limit: with exactly a hundred lines the last one, text 100, becomes
// the head.
TEST_F(LineMasterFileTest, AHundredTextLinesAreStillAccepted) {
    std::string content;
    for (int i = 1; i <= 100; ++i) content += "text " + std::to_string(i) + "\n";
    ScriptedConsole console;
    EXPECT_EQ(Load(content + "1.e4 1/2\n", console), (Entries{{"text 100", "1.e4 1/2"}}));
}

// The same kind of content brings a note in Phase II, but here the transcript has neither that
// note nor the closing count of lines. The callback is called once for the one entry, when
// CurrentHead holds its final head.
TEST_F(LineMasterFileTest, PhaseOneShowsNoCommentNotes) {
    WriteFile("Source.txt", "first\nB00 King's pawn\n1.e4 1/2\n");
    ScriptedConsole console;
    MasterWorkRec work;
    std::vector<std::string> checked;
    LoadMasterEntries(console, MasterPhase::KeyCodeList, "Source.txt", work,
                      [&checked](Console&, const MasterWorkRec& w) { checked.push_back(w.CurrentHead); });
    EXPECT_EQ(console.Transcript(), "\n Beginning Phase I... \n");
    EXPECT_EQ(checked, std::vector<std::string>{"B00 King's pawn"});
    // B00 King's pawn has 15 characters.
    EXPECT_EQ(work.LongestHead, 15);
}

// On Linux a folder can be opened for reading like a file, so failure to open is not enough to
// tell it apart; both names must lead to the same message. The phase heading comes first, as the
// file is opened after it.
TEST_F(LineMasterFileTest, AMissingFileOrAFolderCannotBeOpened) {
    std::filesystem::create_directory("Folder.txt");
    for (const char* name : {"Missing.txt", "Folder.txt"}) {
        ScriptedConsole console;
        MasterWorkRec work;
        try {
            LoadMasterEntries(console, MasterPhase::LineMaster, name, work);
            FAIL() << name << " returned";
        } catch (const ProgramExit& exit) {
            EXPECT_EQ(exit.exitCode, 0) << name;
        }
        EXPECT_EQ(console.Transcript(),
                  std::string("\n Beginning Phase II... \n\n Could not open ") + name + "\n")
            << name;
    }
}

// Without a console the reader's notes go to the sink, and a stop comes back as the line the window
// would show last.
TEST_F(LineMasterFileTest, ReadsWithoutAConsole) {
    std::string text;
    std::vector<std::string> asComments;  // every held line after the first
    // One line more than can be held. The first gets no note and the last causes the stop, so the
    // expected notes run from the second line to the last one held.
    for (int i = 1; i <= kHeldLineSlots + 1; ++i) {
        text += "text " + std::to_string(i) + "\n";
        if (i > 1 && i <= kHeldLineSlots)
            asComments.push_back(" treating as comment: text " + std::to_string(i));
    }
    std::string many;
    // The loop includes the limit itself and so writes one entry too many.
    for (int i = 0; i <= kMaxMasterEntries; ++i) many += "A00\n1.e4 1/2\n";
    struct Row {
        const char* name;
        std::string content;  // none: no file
        std::size_t entries;
        std::vector<std::string> notes;
        LoadStop::Kind kind;
        std::string line;
    };
    // Each row expects another kind of stop, with notes and entries as they stand when reading
    // ends. With too many entries the 10000 already read stay in the work record, so a caller has
    // to look at the stop and not just at the entries. For the prompted stop, Line gives the hint
    // about semicolons and not the prompt itself.
    const std::vector<Row> rows = {
        {"notes",
         "first words\nB00 King's pawn\n1.e4 1/2\n",
         1,
         {" treating as comment: B00 King's pawn"},
         LoadStop::Kind::None,
         ""},
        {"too much text", text + "1.e4 1/2\n", 0, asComments, LoadStop::Kind::Prompted,
         "(use preceding semi-colon to identify comment lines)"},
        {"too many entries",
         many,
         10000,
         {},
         LoadStop::Kind::Terminating,
         "Terminating Error: Max lines (10000) exceeded"},
        {"no file", "", 0, {}, LoadStop::Kind::Message, "Could not open Master.txt"},
    };
    for (const Row& row : rows) {
        // Removes the file of the row before, or the last row would find one and load it. Empty
        // content stands for no file here, so an empty file cannot be expressed in this table.
        std::filesystem::remove("Master.txt");
        if (!row.content.empty()) WriteFile("Master.txt", row.content);
        MasterWorkRec work;
        std::vector<std::string> notes;
        const LoadStop stop = ReadMasterFile(MasterPhase::LineMaster, "Master.txt", work,
                                             [&notes](std::string_view line) { notes.emplace_back(line); });
        EXPECT_EQ(work.Entries.size(), row.entries) << row.name;
        // The notes arrive in order, one call for each, and without a line end, which the console
        // version adds.
        EXPECT_EQ(notes, row.notes) << row.name;
        EXPECT_EQ(stop.kind, row.kind) << row.name;
        EXPECT_EQ(stop.Line(), row.line) << row.name;
    }
}

}  // namespace
}  // namespace kelmarix
