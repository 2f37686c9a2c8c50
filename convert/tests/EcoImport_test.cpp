// The ECO list importer: checks of each entry, the Line Master it writes, and Phase II reading it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/ErrorReporter.h"
#include "chess/Board.h"
#include "classify/LineIndex.h"
#include "classify/Matcher.h"
#include "console/ScriptedConsole.h"
#include "console/Termination.h"
#include "convert/EcoImport.h"
#include "files/tests/FileTargetCases.h"
#include "files/tests/WorkFolder.h"
#include "index/IndexBuild.h"
#include "index/IndexFilePair.h"
#include "index/PhaseTwo.h"
#include "pgn/MoveText.h"

namespace kelmarix {
namespace {

// Runs opening lists through the importer and follows the result to the index made from it. The
// first tests call ImportEcoList on text and check the kept entries, the counts and the reason for
// each entry left out. Those on the work folder call ImportEcoFile and look at the files and
// errors it leaves. The last step hands the written Line Master to RunPhaseTwo, compares
// Kelmarix.NX1 line by line with the entries and, for the SCID list, matches games against that
// index.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
std::string FixturePath(const std::string& name) {
    return std::string(KELMARIX_SOURCE_DIR) + "/convert/tests/fixtures/eco/" + name;
}

// Drops the CR of a CR LF line end, so that expected lines can be written without it. A line break
// at the very end of the text adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The knight dance of the fixtures, 30 moves: too long for one notation line.
std::string KnightDance() {
    std::string text;
    for (int m = 1; m <= 30; ++m) {
        // Odd moves bring the knights out and even moves take them back, as in "1.Nf3 Nf6 2.Ng1
        // Ng8". The position repeats every four plies, so the dance is legal at any length.
        text += (m > 1 ? " " : "") + std::to_string(m) + (m % 2 ? ".Nf3 Nf6" : ".Ng1 Ng8");
    }
    return text;
}

// What one fixture has to give. The counts have to add up: the entries read are those expected
// plus the four kinds left out, as in small.tsv, where 4 + 1 + 1 + 1 + 1 makes 8.
struct LayoutRow {
    const char* fixture;
    EcoLayout layout;
    std::vector<MasterLine> expected;  // the knight dance is checked apart, its notation left empty
    int read, noCode, noMoves, doesNotReplay, duplicates;
};

TEST(EcoImport, ImportsEachLayoutLeavingOutWhatCannotBeUsed) {
    const LayoutRow rows[] = {
        {"small.eco",
         EcoLayout::Scid,
         {{"B12 Caro-Kann: Advance", "1.e4 c6 2.d4 d5 3.e5 1/2"},
          {"B12 Caro-Kann: Advance, Short Variation",
           "1.e4 c6 2.d4 d5 3.e5 Bf5 4.Nc3 e6 5.g4 Bg6 6.Nge2 1/2"},
          {"C20 Open Game", "1.e4 e5 1/2"},
          {"A04 Knight dance", ""},
          {"C65 Ruy Lopez; Berlin", "1.e4 e5 2.Nf3 Nc6 3.Bb5 Nf6 1/2"}},
         8,
         0,
         1,
         1,
         1},
        {"small.pgn",
         EcoLayout::Pgn,
         {{"B12 Caro-Kann: Advance variation", "1.e4 c6 2.d4 d5 3.e5 1/2"},
          {"B12 Caro-Kann: Advance variation, Short system",
           "1.e4 c6 2.d4 d5 3.e5 Bf5 4.Nc3 e6 5.g4 Bg6 6.Nge2 1/2"},
          {"C20 King's pawn game", "1.e4 e5 1/2"},
          {"A04 Knight dance", ""},
          {"C44 Scotch \"Game\"", "1.e4 e5 2.Nf3 Nc6 3.d4 exd4 1/2"}},
         8,
         0,
         1,
         1,
         1},
        {"small.tsv",
         EcoLayout::Tsv,
         {{"B12 Caro-Kann Defense: Advance Variation", "1.e4 c6 2.d4 d5 3.e5 1/2"},
          {"C20 King's Pawn Game", "1.e4 e5 1/2"},
          {"A04 Knight dance", ""},
          {"E00 Queen's Pawn Game: Catalan, with a check",
           "1.d4 Nf6 2.c4 e6 3.g3 Bb4+ 4.Bd2 Be7 5.Bg2 O-O 1/2"}},
         8,
         1,
         1,
         1,
         1},
    };
    const std::string dance = KnightDance();
    for (const LayoutRow& row : rows) {
        // A fresh console for each row keeps the output of one import out of the next.
        ScriptedConsole console;
        const ImportResult result = ImportEcoList(console, ReadAll(FixturePath(row.fixture)));
        const ImportSummary& s = result.summary;
        EXPECT_EQ(s.layout, row.layout) << row.fixture;
        EXPECT_EQ(s.read, row.read) << row.fixture;
        EXPECT_EQ(s.written, static_cast<int>(row.expected.size())) << row.fixture;
        EXPECT_EQ(s.noCode, row.noCode) << row.fixture;
        EXPECT_EQ(s.noMoves, row.noMoves) << row.fixture;
        EXPECT_EQ(s.doesNotReplay, row.doesNotReplay) << row.fixture;
        EXPECT_EQ(s.duplicates, row.duplicates) << row.fixture;
        // The knight dance is the one entry in each fixture that is too long for its line. A cut
        // entry is still written, so it is not among those left out.
        EXPECT_EQ(s.cut, 1) << row.fixture;
        // This equality holds because the fixtures have no text outside their entries; such text
        // would be listed as left out without being counted as read.
        EXPECT_EQ(s.leftOut.size(), static_cast<std::size_t>(s.read - s.written)) << row.fixture;
        // The loop reads result.entries by the index of the expected list, so the lengths have to
        // agree first.
        ASSERT_EQ(result.entries.size(), row.expected.size()) << row.fixture;
        for (std::size_t i = 0; i < row.expected.size(); ++i) {
            const MasterLine& got = result.entries[i];
            EXPECT_EQ(got.head, row.expected[i].head) << row.fixture << " entry " << i;
            if (!row.expected[i].notation.empty()) {
                EXPECT_EQ(got.notation, row.expected[i].notation) << row.fixture << " entry " << i;
                continue;
            }
            // The long line is cut after a whole move, as far as it fits with its terminator.
            const std::string moves = got.notation.substr(0, got.notation.size() - 4);
            EXPECT_LE(got.notation.size(), kMasterLineChars) << row.fixture;
            EXPECT_EQ(got.notation.substr(moves.size()), " 1/2") << row.fixture;
            // The space after the kept moves shows that the cut fell between two moves: had a move
            // been split, the dance would go on with a letter or digit there.
            EXPECT_EQ(dance.substr(0, moves.size() + 1), moves + " ") << row.fixture;
            // The end of the next token is also the length the moves would have with it added.
            // With the four characters of the terminator that has to exceed the limit, or the
            // importer cut too early.
            const std::size_t next = dance.find(' ', moves.size() + 1);
            EXPECT_GT(next + 4, kMasterLineChars) << row.fixture << ": another move would fit";
        }
    }
}

TEST(EcoImport, ReportsWhyEachEntryWasLeftOut) {
    ScriptedConsole console;
    const ImportResult result = ImportEcoList(console, ReadAll(FixturePath("small.eco")));
    std::vector<std::string> described;
    for (const LeftOutEntry& e : result.summary.leftOut) described.push_back(DescribeLeftOut(e));
    // The code is shown with its SCID letter, as in C20a, although the heads written to the Line
    // Master have the three characters only. A repetition names the line and code of the entry
    // that was kept, and a failed replay names the move by its number.
    const std::vector<std::string> expected = {
        "line 7: A00a \"Start position\": no moves",
        "line 13: C20a \"Open Game, repeated\": repeats the moves of an earlier entry (as line 12 C20)",
        "line 14: C20b \"King walk\": does not replay (cannot play 2.Ke3)",
    };
    EXPECT_EQ(described, expected);
}

// A long list is replayed on several threads: every entry is judged as in one pass, in order, the
// first of equal move lists kept and the later ones named after it.
TEST(EcoImport, ALongListIsJudgedInOrder) {
    // Gives the first plies of the dance with move numbers: 3 makes "1.Nf3 Nf6 2.Ng1". Two lists
    // are equal exactly when their number of plies is equal, so the length alone tells which
    // entries repeat others.
    const auto dance = [](int plies) {
        std::string moves;
        for (int p = 0; p < plies; ++p) {
            static constexpr std::array<const char*, 4> kSteps = {"Nf3", "Nf6", "Ng1", "Ng8"};
            if (p % 2 == 0)
                moves += (p > 0 ? " " : "") + std::to_string(p / 2 + 1) + ".";
            else
                moves += " ";
            moves += kSteps[static_cast<std::size_t>(p % 4)];
        }
        return moves;
    };
    std::string list = "eco\tname\tpgn\n";
    std::vector<std::string> expected;
    // Filled from entries that replay only, because an entry that does not replay cannot be the
    // one a later entry repeats.
    std::map<int, int> firstOfLength;  // plies -> line
    std::vector<std::string> keptHeads;
    for (int k = 0; k < 3000; ++k) {
        const int line = k + 2;
        const std::string name = "E" + std::to_string(k);
        const bool bad = k % 7 == 3;
        const int plies = 1 + k % 40;
        list += "A00\t" + name + "\t" + (bad ? std::string("1. Ke2") : dance(plies)) + "\n";
        const std::string head = "line " + std::to_string(line) + ": A00 \"" + name + "\": ";
        if (bad) {
            expected.push_back(head + "does not replay (cannot play 1.Ke2)");
        } else if (const auto [first, isNew] = firstOfLength.try_emplace(plies, line); !isNew) {
            expected.push_back(head + "repeats the moves of an earlier entry (as line " +
                               std::to_string(first->second) + " A00)");
        } else {
            keptHeads.push_back("A00 " + name);
        }
    }
    ScriptedConsole console;
    const ImportResult result = ImportEcoList(console, list);
    std::vector<std::string> described;
    for (const LeftOutEntry& e : result.summary.leftOut) described.push_back(DescribeLeftOut(e));
    // Whole lists are compared, so an entry judged rightly but reported out of order fails as
    // well.
    EXPECT_EQ(described, expected);
    std::vector<std::string> heads;
    for (const MasterLine& entry : result.entries) heads.push_back(entry.head);
    EXPECT_EQ(heads, keptHeads);
}

TEST(EcoImport, RepairsSpellingsButRefusesFalseMarks) {
    struct Row {
        const char* moves;
        const char* notation;  // empty: left out as not replaying
    };
    // The rows with a notation show what is put right: zeros become letters in castling, and "!",
    // "?" and "e.p." are dropped, while the mate sign stays because the move does give mate. In
    // the row ending in 5.e4 White's pawn has stood on e4 since the first move, so no pawn can go
    // there.
    const Row rows[] = {
        {"1.e4 e5 2.Nf3 Nc6 3.Bc4 Nf6 4.0-0 Bc5", "1.e4 e5 2.Nf3 Nc6 3.Bc4 Nf6 4.O-O Bc5 1/2"},
        {"1.e4! e5?! 2.Qh5 Nc6 3.Bc4 Nf6?? 4.Qxf7#", "1.e4 e5 2.Qh5 Nc6 3.Bc4 Nf6 4.Qxf7# 1/2"},
        {"1.e4 d5 2.e5 f5 3.exf6e.p.", "1.e4 d5 2.e5 f5 3.exf6 1/2"},
        {"1.e4 e5 2.Nf3+", ""},  // a check mark on a move that gives none
        {"1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Bxc6 dxc6 5.e4", ""},
        {"1.e4 e5 2.Nf3 Nc6 3.Nfoo", ""},
        {"1.e4 e5 2.Nf3 Nc6 3.Nb1c3x", ""},  // longer than a move token
    };
    for (const Row& row : rows) {
        ScriptedConsole console;
        const std::string text = "eco\tname\tpgn\nC20\tLine\t" + std::string(row.moves) + "\n";
        const ImportResult result = ImportEcoList(console, text);
        if (*row.notation == '\0') {
            EXPECT_TRUE(result.entries.empty()) << row.moves;
            // The refusal has to be for the replay; an entry left out for another reason would
            // give an empty list too.
            EXPECT_EQ(result.summary.doesNotReplay, 1) << row.moves;
        } else {
            ASSERT_EQ(result.entries.size(), 1u) << row.moves;
            EXPECT_EQ(result.entries[0].notation, row.notation) << row.moves;
        }
    }
}

TEST(EcoImport, EntriesLongerThanTheBoardChecksAreLeftOut) {
    struct Row {
        int moves;           // of the knight dance, two plies each
        const char* detail;  // empty: written, cut to fit
    };
    // The limit is tried from both sides: 200 moves are exactly 400 plies and pass, 201 moves are
    // 402 and do not. The last row shows that a far longer entry gets the same answer.
    const Row rows[] = {{200, ""}, {201, "more than 400 plies"}, {17000, "more than 400 plies"}};
    for (const Row& row : rows) {
        std::string pgn;
        for (int m = 1; m <= row.moves; ++m) pgn += std::to_string(m) + (m % 2 ? ". Nf3 Nf6 " : ". Ng1 Ng8 ");
        ScriptedConsole console;
        const ImportResult result = ImportEcoList(console, "eco\tname\tpgn\nA04\tDance\t" + pgn + "\n");
        if (*row.detail == '\0') {
            ASSERT_EQ(result.entries.size(), 1u) << row.moves;
            // Passing the ply limit does not make the entry fit its line: 200 moves are accepted
            // and then shortened.
            EXPECT_EQ(result.summary.cut, 1) << row.moves;
            continue;
        }
        EXPECT_TRUE(result.entries.empty()) << row.moves;
        ASSERT_EQ(result.summary.leftOut.size(), 1u) << row.moves;
        EXPECT_EQ(result.summary.leftOut[0].reason, LeftOutReason::DoesNotReplay) << row.moves;
        EXPECT_EQ(result.summary.leftOut[0].detail, row.detail) << row.moves;
    }
}

TEST(EcoImport, HeadsStayWithinTheLineLimit) {
    const std::string name(300, 'n');
    const std::string text = "eco\tname\tpgn\nC20\tOpen " + name + "\t1. e4 e5\n";
    ScriptedConsole console;
    const ImportResult result = ImportEcoList(console, text);
    ASSERT_EQ(result.entries.size(), 1u);
    // The limit covers the whole head, so the code and the space after it take four characters
    // from the name.
    EXPECT_EQ(result.entries[0].head, ("C20 Open " + name).substr(0, kMasterLineChars));
}

TEST(EcoImport, LineMasterTextHasCommentBlockAndEntries) {
    ScriptedConsole console;
    // The second name holds "1...e5", which looks like move text. It has to stay in the head and
    // not be taken for the start of the moves.
    const ImportResult result =
        ImportEcoList(console, "A00 \"Polish\" 1.b4 *\nA00 \"Polish: 1...e5\" 1.b4 e5 *\n");
    const std::string text = FormatLineMaster(result, "list.eco");
    const std::vector<std::string> lines = Lines(text);
    ASSERT_GE(lines.size(), 5u);
    std::size_t k = 0;
    while (k < lines.size() && !lines[k].empty() && lines[k][0] == ';') ++k;
    // k is the number of leading comment lines, and the rest of the text begins there. The count
    // is not fixed, so the block may grow without breaking the comparison below.
    EXPECT_GE(k, 2u);
    EXPECT_EQ(lines[1], "; from list.eco (SCID ECO file)");
    EXPECT_EQ(lines[2], "; 2 entries read, 2 written");
    const std::vector<std::string> rest(lines.begin() + k, lines.end());
    // The blank line parts the comment block from the entries, and each entry is a head line
    // followed by its notation line.
    const std::vector<std::string> expected = {"", "A00 Polish", "1.b4 1/2", "A00 Polish: 1...e5",
                                               "1.b4 e5 1/2"};
    EXPECT_EQ(rest, expected);
    // The first line feed has to be the second character of the first CR LF, so it cannot stand
    // without its CR.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);  // CR LF line ends
}

// Gives each test a working folder, so that relative names such as Out.txt can be written and the
// folder's listing can show what an import left there.
class EcoImportFile : public testing::WorkFolderTest {};

// Whatever is wrong with a source, each entry or piece of text ends as a counted "left out", and a
// source with nothing usable as a one-line error.
TEST_F(EcoImportFile, MalformedSourcesEndInCountsOrAnError) {
    struct Row {
        const char* label;
        std::string text;
        std::vector<std::string> described;
        int written;
    };
    // The written column shows how far a fault reaches. A comment left open in A00 does not
    // swallow B00, because the next code or tag line begins a new entry. Text that belongs to no
    // entry is reported as "not an entry" with its line.
    const Row rows[] = {
        {"scid: a } without {",
         "A00 \"Test\" 1.e4 } e5 *\n",
         {"line 1: A00 \"Test\": malformed entry (a } without {)"},
         0},
        {"tab-separated: a } without {",
         "eco\tname\tpgn\nA00\tTest\t1.e4 } e5 *\n",
         {"line 2: A00 \"Test\": malformed entry (a } without {)"},
         0},
        {"scid: a { without }",
         "A00 \"Test\" 1.e4 { e5 *\nB00 \"Next\" 1.e4 b6 *\n",
         {"line 1: A00 \"Test\": malformed entry (a { without })"},
         1},
        {"scid: a ( without )",
         "A00 \"Test\" 1.e4 ( e5 *\n",
         {"line 1: A00 \"Test\": malformed entry (a ( without ))"},
         0},
        {"scid: a ) without (",
         "A00 \"Test\" 1.e4 ) e5 *\n",
         {"line 1: A00 \"Test\": malformed entry (a ) without ()"},
         0},
        {"scid: a name without its closing quote",
         "A00 \"Test 1.e4 e5 *\nB00 \"Next\" 1.e4 b6 *\n",
         {"line 1: A00 \"Test 1.e4 e5 *\": malformed entry (a name without its closing \")"},
         1},
        {"scid: a line of only a code", "A00 \"x\" 1.e4 *\nA01\n", {"line 2: A01: no moves"}, 1},
        {"scid: a garbage line and a short code",
         "A00 \"x\" 1.e4 *\nthis is garbage\nA0 \"y\" 1.d4 *\n",
         {"line 2: not an entry (this is garbage)", "line 3: not an entry (A0 \"y\" 1.d4 *)"},
         1},
        {"scid: a second terminator", "A00 \"x\" 1.e4 * *\n", {"line 1: not an entry (*)"}, 1},
        {"pgn: a } without {",
         "[ECO \"A00\"]\n\n1.e4 } e5 *\n",
         {"line 1: A00: malformed entry (a } without {)"},
         0},
        {"pgn: a ( without )",
         "[ECO \"A00\"]\n\n1.e4 (1.d4 e5 *\n",
         {"line 1: A00: malformed entry (a ( without ))"},
         0},
        {"pgn: a { never closed ends at the next tag line",
         "[ECO \"A00\"]\n\n1.e4 { e5 *\n[ECO \"B00\"]\n\n1.e4 b6 *\n",
         {"line 1: A00: malformed entry (a { without })"},
         1},
        {"pgn: a comment before the first game never closed",
         "{ notes\n[ECO \"A00\"]\n\n1.e4 *\n",
         {"line 1: not an entry (a { without })"},
         1},
        {"pgn: a comment before the first game never closed nor followed by a game",
         "{ notes\n1.e4 e5 *\n",
         {"line 1: not an entry (a { without })"},
         0},
        {"pgn: a game of neither tags nor moves",
         "{ notes } 1-0\n[ECO \"A00\"]\n\n1.e4 *\n",
         {"line 1: not an entry ({ notes } 1-0)"},
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        ScriptedConsole console;
        const ImportResult result = ImportEcoList(console, row.text);
        const ImportSummary& s = result.summary;
        std::vector<std::string> described;
        for (const LeftOutEntry& e : s.leftOut) described.push_back(DescribeLeftOut(e));
        EXPECT_EQ(described, row.described);
        EXPECT_EQ(s.written, row.written);
        // Text outside entries is listed but was not read as an entry, so it is added apart. The
        // row with the garbage line and the short code has 1 read, 1 written and 2 pieces outside,
        // which makes 1 - 1 + 2 = 2 lines.
        EXPECT_EQ(s.leftOut.size(), static_cast<std::size_t>(s.read - s.written + s.notEntries));

        // The same text goes through the file import as well, to show that faults alone do not
        // make it fail: one usable entry is enough.
        WriteFile("source.txt", row.text);
        const ImportFileResult file = ImportEcoFile(console, "source.txt", "Out.txt");
        EXPECT_EQ(file.ok, row.written > 0);
        if (row.written == 0) {
            EXPECT_EQ(file.error, "source.txt: no entry could be used");
        }
        // Each row has to start without an output from the row before. Where nothing was written
        // there is no file, and remove then just returns false.
        std::filesystem::remove("Out.txt");
    }
}

TEST_F(EcoImportFile, WritesTheOutputAndNothingElse) {
    ScriptedConsole console;
    const ImportFileResult result = ImportEcoFile(console, FixturePath("small.eco"), "Out.txt");
    ASSERT_TRUE(result.ok) << result.error;
    // The listing names everything in the folder, each name followed by a semicolon, so a leftover
    // temporary file would show up here.
    EXPECT_EQ(Listing(), "Out.txt;");
    // The source is named in the comment block as it was passed in, so the expected text needs the
    // same full path.
    EXPECT_EQ(ReadFile("Out.txt"), FormatLineMaster(result.import, FixturePath("small.eco")));
}

TEST_F(EcoImportFile, AFileUnderTheTemporaryNameIsLeftAlone) {
    // The user already has a file under this name, so the import has to finish without using,
    // changing or deleting it.
    WriteFile("Out.txt.part", "a file of the user's\n");
    ScriptedConsole console;
    const ImportFileResult result = ImportEcoFile(console, FixturePath("small.eco"), "Out.txt");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(Listing(), "Out.txt;Out.txt.part;");
    EXPECT_EQ(ReadFile("Out.txt.part"), "a file of the user's\n");
    EXPECT_EQ(ReadFile("Out.txt"), FormatLineMaster(result.import, FixturePath("small.eco")));
}

TEST_F(EcoImportFile, FailuresLeaveNoOutputBehind) {
    // Each file sets up one kind of failure: no known layout, a known layout whose only entry has
    // no moves, an output that already exists, and a folder where a file is expected.
    WriteFile("unknown.txt", "This is not an opening list.\n");
    WriteFile("nothing.tsv", "eco\tname\tpgn\nA00\tStart\t\n");
    WriteFile("Kept.txt", "an earlier Line Master\n");
    std::filesystem::create_directory("Folder");
    struct Row {
        std::string source;
        std::string output;
        std::string error;
    };
    // The rows take in failures of the source, of the content and of the output. The last one
    // names a single file in two spellings, so comparing the two names as text would not be enough
    // to notice it.
    const Row rows[] = {
        {"missing.eco", "Out.txt", "cannot read missing.eco: no such file"},
        {"Folder", "Out.txt", "cannot read Folder: not a file"},
        {"unknown.txt", "Out.txt",
         "unknown.txt: unknown layout (not an SCID ECO file, a PGN ECO file or a tab-separated list "
         "with the header eco name pgn)"},
        {"nothing.tsv", "Out.txt", "nothing.tsv: no entry could be used"},
        {FixturePath("small.eco"), "NoSuchFolder/Out.txt", "cannot write NoSuchFolder/Out.txt"},
        {FixturePath("small.eco"), "Folder", "cannot write Folder"},
        {"unknown.txt", "Kept.txt", "unknown.txt: unknown layout"},
        {"Kept.txt", "./Kept.txt",
         "the output ./Kept.txt is the same file as the source Kept.txt: nothing written"},
    };
    for (const Row& row : rows) {
        ScriptedConsole console;
        const ImportFileResult result = ImportEcoFile(console, row.source, row.output);
        EXPECT_FALSE(result.ok) << row.source << " -> " << row.output;
        // Only the beginning is compared, so a message may go on with further details, as the
        // unknown layout message does in the row for Kept.txt.
        EXPECT_EQ(result.error.substr(0, row.error.size()), row.error);
        // The rows share one folder, and the listing has to be the same after each of them: no
        // output, no temporary file and none of the four names gone.
        EXPECT_EQ(Listing(), "Folder;Kept.txt;nothing.tsv;unknown.txt;") << row.source;
        EXPECT_TRUE(std::filesystem::is_empty("Folder"));
    }
    // Two rows aim at this file, once as an existing output and once as source and output
    // together. The listing shows only that it is there, so its text is compared here.
    EXPECT_EQ(ReadFile("Kept.txt"), "an earlier Line Master\n");
}

// The Kelmarix.NX1 line Phase II writes for an entry: its moves without numbers or terminator, then
// " >" and the head.
std::string IndexLineOf(const MasterLine& entry) {
    // For the notation "1.e4 c6 2.d4 d5 3.e5 1/2" under the head "B12 Caro-Kann: Advance" the
    // result is "e4 c6 d4 d5 e5 >B12 Caro-Kann: Advance".
    std::string moves;
    std::istringstream words(entry.notation.substr(0, entry.notation.size() - kMasterLineTerminator.size()));
    for (std::string word; words >> word;) {
        // The number is attached to White's move, so all up to and including the dot goes: "2.d4"
        // becomes "d4". Black's moves have no dot and stay whole.
        if (const std::size_t dot = word.find('.'); dot != std::string::npos) word.erase(0, dot + 1);
        moves += (moves.empty() ? "" : " ") + word;
    }
    return moves + " >" + entry.head;
}

// Phase II builds the index from the imported Line Master without a stop, reading every entry as it
// was written.
void ExpectPhaseTwoReads(const std::string& lineMaster, const std::vector<MasterLine>& written) {
    // Needs the Line Master on disk under the given name, and leaves the index files in the
    // working folder, where a caller can go on to read them.
    const int entries = static_cast<int>(written.size());
    ScriptedConsole console;
    try {
        RunPhaseTwo(console, lineMaster);
    } catch (const ProgramExit& exit) {
        // A stop in Phase II arrives as an exception. Catching it here turns it into a failure
        // that shows the transcript, and the checks below still run on what was printed up to
        // then.
        ADD_FAILURE() << "Phase II ended the run (" << exit.exitCode << "):\n" << console.Transcript();
    }
    const std::string transcript = console.Transcript();
    // These texts would show that Phase II found something wrong with a line or skipped it as a
    // comment. The number of key code lines shows in addition that no entry went missing.
    EXPECT_EQ(transcript.find(" Line #"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find(" " + std::to_string(entries) + " key code lines read from"), std::string::npos)
        << transcript;
    EXPECT_EQ(transcript.find("treating as comment"), std::string::npos) << transcript;
    const std::vector<std::string> indexLines = Lines(ReadAll("Kelmarix.NX1"));
    // Both lists are read with one index below, so a shorter index file has to end the check here.
    ASSERT_EQ(static_cast<int>(indexLines.size()), entries);
    for (std::size_t i = 0; i < written.size(); ++i) {
        // The order counts too: line i of the index has to come from entry i.
        ASSERT_EQ(indexLines[i], IndexLineOf(written[i])) << "entry " << i + 1;
    }
}

TEST_F(EcoImportFile, PhaseTwoReadsTheImportOfEachFixture) {
    for (const char* fixture : {"small.eco", "small.pgn", "small.tsv", "reduction.eco"}) {
        SCOPED_TRACE(fixture);
        ScriptedConsole console;
        const ImportFileResult result = ImportEcoFile(console, FixturePath(fixture), "ECOMast.txt");
        ASSERT_TRUE(result.ok) << result.error;
        // Each round writes the same ECOMast.txt again, so Phase II has to run before the next
        // fixture is imported.
        ExpectPhaseTwoReads("ECOMast.txt", result.import.entries);
    }
}

TEST_F(EcoImportFile, EveryLichessEntryReplays) {
    const std::string folder = std::string(KELMARIX_SHARED_DATA) + "/eco";
    // The list is shared data that need not be present, so its absence skips the test and does not
    // fail it.
    if (!std::filesystem::exists(folder + "/lichess-a.tsv")) GTEST_SKIP() << "no " << folder;
    ImportResult all;
    for (const char* part : {"a", "b", "c", "d", "e"}) {
        ScriptedConsole console;
        const ImportResult result = ImportEcoList(console, ReadAll(folder + "/lichess-" + part + ".tsv"));
        EXPECT_EQ(result.summary.layout, EcoLayout::Tsv) << part;
        // This list is expected to be usable in full, so each entry left out is a failure and is
        // shown with its reason.
        for (const LeftOutEntry& e : result.summary.leftOut) ADD_FAILURE() << DescribeLeftOut(e);
        all.summary.read += result.summary.read;
        // The five parts are imported one at a time, so repetitions are looked for within a part
        // and not between parts. The joined entries then go through Phase II as a single Line
        // Master.
        all.entries.insert(all.entries.end(), result.entries.begin(), result.entries.end());
    }
    EXPECT_EQ(all.summary.read, 3807);
    // With the same number read and kept, no entry was lost between the five imports and the
    // joined list.
    EXPECT_EQ(all.entries.size(), 3807u);
    WriteFile("ECOMast.txt", FormatLineMaster(all, "lichess"));
    ExpectPhaseTwoReads("ECOMast.txt", all.entries);
}

// The code that the index in the working folder gives a game made of the entry's moves, as a PGN
// move text; "" when no line matches.
std::string CodeFromIndex(Board& board, Matcher& matcher, const LineIndex& index,
                          const EcoSourceEntry& entry) {
    std::string moves;
    for (std::size_t ply = 1; ply <= entry.moves.size(); ++ply) {
        // White's plies are the odd ones and carry the number: ply 3 gives (3 + 1) / 2 = 2, so the
        // text reads "1.e4 e5 2.Nf3 ".
        if (ply % 2 == 1) moves += std::to_string((ply + 1) / 2) + ".";
        moves += entry.moves[ply - 1] + " ";
    }
    moves += "1/2";
    // The record holds plain pointers into these arrays and into work, so they have to outlive the
    // replay; the matcher then reads the two arrays again. Both have kMatchPlies elements, the
    // same number that PlyLimit is set to.
    std::array<PositionHash, kMatchPlies> hashes{};
    std::array<BoardSnapshot, kMatchPlies> snapshots{};
    std::string work(kIndexWorkCapacity, '\0');
    ReplayRec rec;
    rec.OptionText = "TrmCarAnnNumBrdHsh";
    rec.PlyLimit = kMatchPlies;
    rec.HashTable = hashes.data();
    rec.SnapshotTable = snapshots.data();
    rec.WorkText = work.data();
    rec.WorkCapacity = kIndexWorkCapacity;
    // The reason comes back in place of a code. It cannot equal a three-character code, so the
    // caller's comparison fails and shows what went wrong.
    if (!ReplayMoveText(board, moves, rec)) return "does not replay: " + rec.ErrorText;
    MatchResult result;
    // The number of plies played tells the matcher how much of the two tables belongs to this
    // game.
    matcher.MatchGame(GamePositions{rec.PliesPlayed, hashes.data(), snapshots.data()}, result);
    if (!result.found) return "";
    // The head begins with the code, as in "B12 Caro-Kann: Advance", so its first three characters
    // are the answer.
    return std::string(IndexLineHead(index.LineText(result.currentLine)).substr(0, 3));
}

TEST_F(EcoImportFile, TheFullScidListBecomesExactlyTheEntryLimit) {
    const std::string scid = "/usr/share/scid/data/scid.eco";
    if (!std::filesystem::exists(scid)) GTEST_SKIP() << "no " << scid << " (package scid-data)";
    ScriptedConsole console;
    const ImportFileResult result = ImportEcoFile(console, scid, "ECOMast.txt");
    ASSERT_TRUE(result.ok) << result.error;
    const ImportSummary& s = result.import.summary;
    // The list has more usable entries than may be written. Reaching the limit exactly, with none
    // counted as over it, shows that the finer names left out made just enough room.
    EXPECT_EQ(s.written, static_cast<int>(kImportEntryLimit));
    EXPECT_EQ(s.overLimit, 0);
    EXPECT_EQ(s.classifiedOtherwise, 0);
    EXPECT_EQ(s.notEntries, 0);
    // Each entry read and not written has to be counted under exactly one reason.
    // classifiedOtherwise is missing from the sum because it was found to be zero above.
    EXPECT_EQ(s.read - s.written, s.noCode + s.malformed + s.noMoves + s.doesNotReplay + s.duplicates +
                                      s.finerNames + s.codeKept + s.overLimit);
    ASSERT_EQ(result.import.entries.size(), kImportEntryLimit);
    ExpectPhaseTwoReads("ECOMast.txt", result.import.entries);

    // Every entry left out over the limit, played as a game against the index of what was written,
    // still gets its own code. Among them would be, had only the ancestors' codes been asked,
    // C97 "Spanish: Closed, Chigorin, 11.d4 Qc7 12.Nbd2", whose games would go to a deeper C98 line.
    LineIndex index;
    // Reads the index files that Phase II has just written, so ExpectPhaseTwoReads has to come
    // first.
    PrepareLineIndex(index, ReadIndexFilePair(console, ""));
    Matcher matcher(index);
    ErrorReporter reporter;
    Board board(reporter);
    // An entry in the left-out list has its source line but not its moves. Reading the source
    // again and filing the entries by line gives the moves back.
    std::map<int, EcoSourceEntry> byLine;
    for (EcoSourceEntry& entry : ReadScidEco(ReadAll(scid))) byLine.emplace(entry.line, std::move(entry));
    int checked = 0;
    for (const LeftOutEntry& e : s.leftOut) {
        // Only entries dropped to make room are played. The others have no moves, do not replay,
        // repeat an earlier entry or are faulty, so they have no game or code of their own to ask
        // for.
        if (e.reason != LeftOutReason::FinerName && e.reason != LeftOutReason::CodeKept &&
            e.reason != LeftOutReason::OverLimit)
            continue;
        ++checked;
        // The index has codes of three characters, so the finer SCID letter is cut off before
        // comparing: B12a counts as B12.
        EXPECT_EQ(CodeFromIndex(board, matcher, index, byLine.at(e.line)), e.code.substr(0, 3))
            << DescribeLeftOut(e);
    }
    EXPECT_EQ(checked, s.finerNames + s.codeKept + s.overLimit);
    // If nothing had been dropped for room, the loop would have compared nothing and the test
    // would pass without meaning.
    EXPECT_GT(checked, 0);
    const std::string chigorin = "C97 Spanish: Closed, Chigorin, 11.d4 Qc7 12.Nbd2";
    EXPECT_TRUE(std::any_of(result.import.entries.begin(), result.import.entries.end(),
                            [&](const MasterLine& entry) { return entry.head == chigorin; }));
}

}  // namespace
}  // namespace kelmarix

namespace kelmarix {
namespace {

// The importer's Line Master onto every kind of target.
TEST_F(EcoImportFile, OutputOntoEveryKindOfTarget) {
    const std::string source = FixturePath("small.eco");
    // The shared cases call this for each target and expect an empty string for success or else
    // the error text, so the import result is reduced to that. The source is the same sound list
    // each time, which leaves the target as the only thing that can make the import fail.
    testing::RunFileTargetCases([&source](const std::string& target) {
        ScriptedConsole console;
        const ImportFileResult result = ImportEcoFile(console, source, target);
        return result.ok ? std::string() : result.error;
    });
}

}  // namespace
}  // namespace kelmarix
