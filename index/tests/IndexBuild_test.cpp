// IndexBuild_test.cpp
#include "index/IndexBuild.h"

#include <gtest/gtest.h>

#include <iterator>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/ErrorReporter.h"
#include "chess/Board.h"
#include "chess/San.h"
#include "console/ScriptedConsole.h"
#include "console/Termination.h"
#include "files/tests/WorkFolder.h"
#include "index/IndexFiles.h"
#include "index/PhaseTwo.h"

namespace kelmarix {
namespace {

// Sorts records of the given depths (line numbers 1, 2, ...) and returns the line numbers in order.
std::vector<int> SortedLineNumbers(const std::vector<int16_t>& depths) {
    // Sized once before the loop, because table keeps pointers into this vector and a later
    // reallocation would leave them dangling.
    std::vector<LineRecord> records(depths.size());
    std::vector<LineRecord*> table;
    for (std::size_t k = 0; k < depths.size(); ++k) {
        records[k].Depth = depths[k];
        records[k].LineNumber = static_cast<int16_t>(k + 1);
        table.push_back(&records[k]);
    }
    // The bounds are positions counted from 1 and both included, so 1 and the table size cover the
    // whole table although the vector itself counts from 0.
    SortLineRecords(1, static_cast<int>(table.size()), table);
    std::vector<int> out;
    for (const LineRecord* r : table) out.push_back(r->LineNumber);
    return out;
}

TEST(SortLineRecordsTest, OrdersDeepestFirstWithTheQuicksortsOrderOfEqualDepths) {
    struct Case {
        std::vector<int16_t> depths;
        std::vector<int> lineNumbers;
    };
    // Orders traced by hand through the steps of the sort.
    const Case cases[] = {
        {{3, 5, 5, 1}, {2, 3, 1, 4}},
        {{7}, {1}},
        {{2, 2, 2}, {2, 1, 3}},
        {{1, 2, 3}, {3, 2, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SortedLineNumbers(c.depths), c.lineNumbers)
            << "depths " << ::testing::PrintToString(c.depths);
    }
}

// The fixed seed makes the 5000 depths the same on each run. They range from 1 to 60, so long runs
// of equal depths are certain, and the test asks just for descending depths, not for a certain
// order among equals.
TEST(SortLineRecordsTest, SortsManyRecordsDescending) {
    std::mt19937 random(4711);
    std::vector<int16_t> depths(5000);
    for (int16_t& d : depths) d = static_cast<int16_t>(1 + random() % 60);
    const std::vector<int> order = SortedLineNumbers(depths);
    // A sorted copy must read 1, 2, 3 and so on, which proves that no record was lost or doubled
    // while pointers were swapped.
    std::vector<int> seen = order;
    std::sort(seen.begin(), seen.end());
    for (std::size_t k = 0; k < seen.size(); ++k) ASSERT_EQ(seen[k], static_cast<int>(k + 1));
    for (std::size_t k = 1; k < order.size(); ++k) {
        ASSERT_GE(depths[order[k - 1] - 1], depths[order[k] - 1]) << "position " << k;
    }
}

// How Phase II came back: with a new index, without one, or not at all (the run ended).
enum class Outcome { Built, NotBuilt, Ended };

// Fixture for the tests that build real index files. Run goes through RunPhaseTwo and turns its
// three ways of ending into one value, HashesOf computes the expected hashes independently of the
// build, and Records reads back what was written. File names are relative, so everything happens
// in the current working folder.
class PhaseTwoTest : public testing::WorkFolderTest {
  protected:
    // Runs Phase II on the given master.
    Outcome Run(const std::string& master, ScriptedConsole& console) {
        WriteFile("ECOMast.txt", master);
        try {
            return RunPhaseTwo(console, "ECOMast.txt") ? Outcome::Built : Outcome::NotBuilt;
        } catch (const ProgramExit& exit) {
            // A run that ends early still exits with code 0, so the exit code does not tell a
            // failure; the tests look at the transcript for that. EXPECT is used because gtest's
            // ASSERT macros cannot stand in a function that returns a value.
            EXPECT_EQ(exit.exitCode, 0);
            return Outcome::Ended;
        }
    }
    // The hashes after each of the tokens, played on a board of its own.
    std::vector<PositionHash> HashesOf(const std::vector<std::string>& tokens) {
        ScriptedConsole console;
        ErrorReporter reporter;
        Board board(reporter);
        std::vector<PositionHash> out;
        // Element n is the hash after ply n + 1; the starting position has no element. A token
        // that cannot be played is reported but still adds a hash, so the result keeps one element
        // per token and callers can index it.
        for (const std::string& token : tokens) {
            EXPECT_TRUE(PlaySanMove(board, token).played) << token;
            out.push_back(HashPosition(board));
        }
        return out;
    }
    // A missing file gives an empty vector instead of a dereferenced empty optional; callers then
    // fail at their own check of the record count.
    std::vector<LineRecord> Records() {
        const auto file = ReadLineRecords("Kelmarix.NX2");
        EXPECT_TRUE(file.has_value() && !file->partial);
        return file ? file->records : std::vector<LineRecord>{};
    }
};

TEST_F(PhaseTwoTest, OneEntryGivesOneLineAndOneRecord) {
    ScriptedConsole console;
    ASSERT_EQ(Outcome::Built, Run("A00 Polish (Sokolsky) opening\n1.b4 1/2\n", console));
    EXPECT_EQ(console.Transcript(),
              "\n Beginning Phase II... \n"
              "\n 1 key code lines read from ECOMast.txt\n"
              "\n indexing\n"
              "\n Sorting index\n"
              " Writing index\n");
    // The move number and the closing 1/2 are dropped, the head follows the separator, and the
    // line ends in CR LF whatever the master used.
    EXPECT_EQ(ReadFile("Kelmarix.NX1"), "b4 >A00 Polish (Sokolsky) opening\r\n");

    // The record is put together by hand, so that the test does not lean on the encoder: depth 1
    // in bytes 0 and 1, line number 1 in bytes 2 and 3, the first hash in bytes 4 and 5 with its
    // low byte first, and zeros after that.
    const PositionHash hash = HashesOf({"b4"})[0];
    std::string expected(kLineRecordSize, '\0');
    expected[0] = 1;
    expected[2] = 1;
    expected[4] = static_cast<char>(hash & 0xFF);
    expected[5] = static_cast<char>(hash >> 8);
    EXPECT_EQ(ReadFile("Kelmarix.NX2"), expected);
    // The listing shows that a finished build leaves no temporary file behind.
    EXPECT_EQ(Listing(), "ECOMast.txt;Kelmarix.NX1;Kelmarix.NX2;");
}

// A Line Master without a single entry builds nothing: the index of an earlier build stays.
TEST_F(PhaseTwoTest, AMasterWithoutEntriesKeepsThePreviousIndex) {
    struct Case {
        const char* name;
        std::string master;
    };
    // The binary case gives its length of 10 explicitly, because it contains zero bytes and a
    // string made from the bare literal would end at the first of them.
    const Case cases[] = {
        {"an empty file", ""},
        {"only comments and empty lines", "; nothing but a comment\n\n   ;another\n\t\n"},
        {"a head without notation", "A00 Polish\n"},
        {"prose typed by mistake", "Dear reader, these are not the openings you are looking for.\n"},
        {"binary bytes", std::string("\177ELF\002\001\001\0\0\0", 10)},
    };
    for (const Case& c : cases) {
        // Both files are written anew for each case, so a case that damaged them cannot make the
        // next one fail as well.
        WriteFile("Kelmarix.NX1", "e4 >B00 King's pawn\r\n");
        WriteFile("Kelmarix.NX2", std::string(kLineRecordSize, '\x01'));
        ScriptedConsole console;
        EXPECT_EQ(Run(c.master, console), Outcome::NotBuilt) << c.name;
        // The transcript stops after the notice and has no indexing line, which shows that
        // RunPhaseTwo returned before BuildIndex was called.
        EXPECT_EQ(console.Transcript(),
                  "\n Beginning Phase II... \n"
                  "\n 0 key code lines read from ECOMast.txt\n"
                  "\n No entries in ECOMast.txt, the index is kept as it was\n")
            << c.name;
        EXPECT_EQ(ReadFile("Kelmarix.NX1"), "e4 >B00 King's pawn\r\n") << c.name;
        EXPECT_EQ(ReadFile("Kelmarix.NX2"), std::string(kLineRecordSize, '\x01')) << c.name;
        EXPECT_EQ(Listing(), "ECOMast.txt;Kelmarix.NX1;Kelmarix.NX2;") << c.name;
    }
}

// BuildIndex on its own, given no entries, writes an index of none.
TEST_F(PhaseTwoTest, BuildIndexOfNoEntriesWritesEmptyFiles) {
    // A default work record holds no entries. The rule that an empty master keeps the old index
    // lives in RunPhaseTwo; BuildIndex itself has no such guard, so a new caller has to check the
    // count first.
    MasterWorkRec work;
    ScriptedConsole console;
    BuildIndex(console, work);
    EXPECT_EQ(console.Transcript(), "\n indexing\n\n Sorting index\n Writing index\n");
    // The listing is needed besides the two content checks, as it proves that the empty files
    // really exist.
    EXPECT_EQ(Listing(), "Kelmarix.NX1;Kelmarix.NX2;");
    EXPECT_EQ(ReadFile("Kelmarix.NX1"), "");
    EXPECT_EQ(ReadFile("Kelmarix.NX2"), "");
}

// Follows four entries through the whole build. The text file keeps the master's order while the
// records are sorted, so LineNumber is what ties a record to its line. Note the D37 entry: it
// lists six moves and ends in *, yet the expected line stops at Nc3 and leaves out Nf6, which
// makes its depth 5 and not 6.
TEST_F(PhaseTwoTest, RecordsAreWrittenDeepestFirstAndLinesInMasterOrder) {
    const std::string master =
        "; depths 3, 5, 5, 1\n"
        "C20 King's pawn game\n1.e4 e5 2.Nf3 1-0\n"
        "C50 Italian\n1.e4 e5 2.Nf3 Nc6 3.Bc4 1-0\n"
        "D37 Queen's gambit declined\n1.d4 d5 2.c4 e6 3.Nc3 Nf6 *\n"
        "A40 Queen's pawn\n1.d4 1/2\n";
    ScriptedConsole console;
    ASSERT_EQ(Outcome::Built, Run(master, console)) << console.Transcript();
    EXPECT_EQ(ReadFile("Kelmarix.NX1"),
              "e4 e5 Nf3 >C20 King's pawn game\r\n"
              "e4 e5 Nf3 Nc6 Bc4 >C50 Italian\r\n"
              "d4 d5 c4 e6 Nc3 >D37 Queen's gambit declined\r\n"
              "d4 >A40 Queen's pawn\r\n");
    const std::vector<LineRecord> records = Records();
    ASSERT_EQ(records.size(), 4u);
    std::vector<int> order;
    std::vector<int> depths;
    for (const LineRecord& r : records) {
        order.push_back(r.LineNumber);
        depths.push_back(r.Depth);
    }
    EXPECT_EQ(order, (std::vector<int>{2, 3, 1, 4}));
    EXPECT_EQ(depths, (std::vector<int>{5, 5, 3, 1}));
    const std::vector<PositionHash> hashes = HashesOf({"e4", "e5", "Nf3", "Nc6", "Bc4"});
    for (int n = 0; n < 5; ++n) EXPECT_EQ(records[0].Hashes[n], hashes[n]) << "ply " << n + 1;
    // Slots past the depth must be zero, since nothing else marks them as unused.
    for (int n = 5; n < kIndexedPlies; ++n) EXPECT_EQ(records[0].Hashes[n], 0) << "ply " << n + 1;
}

// A master text is at most 255 characters, too short for 75 plies; the build is given the entry.
TEST_F(PhaseTwoTest, ALineOfSeventyFivePliesIsIndexedToSixty) {
    std::string moves = "1.";
    std::vector<std::string> tokens;
    // The knights go out and back in a cycle of four plies: Nc3, Nc6, Nb1, Nb8. For ply 3, (3 + 1)
    // / 2 is 2, an even number, so White plays Nb1. This keeps the moves legal for as long as
    // wanted without any captures.
    for (int ply = 1; ply <= 75; ++ply) {
        const bool white = ply % 2 == 1;
        const bool out = (ply + 1) / 2 % 2 == 1;
        tokens.push_back(white ? (out ? "Nc3" : "Nb1") : (out ? "Nc6" : "Nb8"));
        moves += tokens.back() + " ";
    }
    std::string filtered;
    // The expected text has the bare moves joined by single blanks, without the leading number and
    // the closing 1/2.
    for (const std::string& t : tokens) filtered += (filtered.empty() ? "" : " ") + t;
    MasterWorkRec work;
    // EntryCount is kept by hand beside the vector, so both must be set to agree when entries do
    // not come from the loader.
    work.EntryCount = 1;
    work.Entries.push_back(MasterEntry{"A00 Knights", moves + "1/2"});
    ScriptedConsole console;
    BuildIndex(console, work);
    // BuildIndex uses up the work record: the count and the entries are cleared on return, so a
    // caller that still needs them must copy them first.
    EXPECT_EQ(work.EntryCount, 0);
    EXPECT_TRUE(work.Entries.empty());
    // The limit concerns the record alone. The text line keeps all 75 moves, while the record's
    // depth is cut to 60 and the hashes stop there.
    EXPECT_EQ(ReadFile("Kelmarix.NX1"), filtered + " >A00 Knights\r\n");
    const std::vector<LineRecord> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Depth, 60);
    tokens.resize(60);
    const std::vector<PositionHash> hashes = HashesOf(tokens);
    for (int n = 0; n < kIndexedPlies; ++n) EXPECT_EQ(records[0].Hashes[n], hashes[n]) << "ply " << n + 1;
}

TEST_F(PhaseTwoTest, ShowsADotForEveryHundredLines) {
    std::string master;
    for (int i = 0; i < 250; ++i) master += "A00\n1.b4 1/2\n";
    ScriptedConsole console;
    ASSERT_EQ(Outcome::Built, Run(master, console));
    EXPECT_EQ(console.Transcript(),
              "\n Beginning Phase II... \n"
              "\n 250 key code lines read from ECOMast.txt\n"
              "\n indexing..\n"
              "\n Sorting index\n"
              " Writing index\n");
    EXPECT_EQ(ReadFile("Kelmarix.NX2").size(), 250 * kLineRecordSize);
}

TEST_F(PhaseTwoTest, AFailingLineEndsTheRunAndKeepsThePreviousIndex) {
    // Written once, ahead of the loop: each failing case must leave these files as they are, so
    // the next case finds the same old index.
    WriteFile("Kelmarix.NX1", "old index\r\n");
    WriteFile("Kelmarix.NX2", std::string(kLineRecordSize, '\x07'));
    struct Case {
        const char* name;
        std::string master;
        std::string message;
    };
    // The number in a message counts entries, not text lines: A01 stands on the third line of the
    // file but is reported as Line #2. In the second case 3.Bb2 fails because the bishop already
    // stands on b2, and the message quotes the token together with its move number.
    const Case cases[] = {
        {"illegal first move", "A00\n1.e5 1/2\nA01\n1.b3 1/2\n", " Line #1: Bad move: (1.e5)"},
        {"a later line fails", "A00\n1.b4 1/2\nA01\n1.b3 e5 2.Bb2 Nc6 3.Bb2 1/2\n",
         " Line #2: Bad move: (3.Bb2)"},
        {"no moves before the terminator", "A00\n1.b4 1/2\nA01\n1-0\n", " Line #2: No moves"},
    };
    for (const Case& c : cases) {
        ScriptedConsole console;
        EXPECT_EQ(Run(c.master, console), Outcome::Ended) << c.name;
        const std::string transcript = console.Transcript();
        const std::string tail = "\n" + c.message + "\n";
        // Without this check the subtraction below would wrap around for a short transcript, and
        // substr would throw instead of giving a readable failure.
        ASSERT_GE(transcript.size(), tail.size()) << c.name;
        EXPECT_EQ(transcript.substr(transcript.size() - tail.size()), tail) << c.name;
        // The error has to stop the build before sorting. In the second and third cases one good
        // line has already been handled by then, and even so nothing of it may reach the index
        // files.
        EXPECT_EQ(transcript.find(" Sorting index"), std::string::npos) << c.name;
        EXPECT_EQ(ReadFile("Kelmarix.NX1"), "old index\r\n") << c.name;
        EXPECT_EQ(ReadFile("Kelmarix.NX2"), std::string(kLineRecordSize, '\x07')) << c.name;
        EXPECT_EQ(Listing(), "ECOMast.txt;Kelmarix.NX1;Kelmarix.NX2;") << c.name;
    }
}

TEST_F(PhaseTwoTest, ASuccessfulBuildReplacesThePreviousIndex) {
    // The old files are much longer than the new ones, 3000 characters and ten records against one
    // line and one record, so a build that wrote over them without replacing them would leave a
    // tail.
    WriteFile("Kelmarix.NX1", std::string(3000, 'x'));
    WriteFile("Kelmarix.NX2", std::string(10 * kLineRecordSize, '\x07'));
    ScriptedConsole console;
    ASSERT_EQ(
        Outcome::Built,
        Run("C50 Italian, castling written with zeros\n1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5 4.0-0 1/2\n", console))
        << console.Transcript();
    EXPECT_EQ(ReadFile("Kelmarix.NX1"),
              "e4 e5 Nf3 Nc6 Bc4 Bc5 0-0 >C50 Italian, castling written with zeros\r\n");
    const std::vector<LineRecord> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].LineNumber, 1);
    EXPECT_EQ(records[0].Depth, 7);
    // Castling is the seventh ply, so its hash is in slot 6. The zeros are kept as typed in the
    // text line and are playable in the replay too.
    EXPECT_EQ(records[0].Hashes[6], HashesOf({"e4", "e5", "Nf3", "Nc6", "Bc4", "Bc5", "0-0"})[6]);
}

// The working folder is removed under the build, so that no file can be created in it.
TEST_F(PhaseTwoTest, AnIndexFileThatCannotBeCreatedEndsTheRun) {
    MasterWorkRec work;
    // The entry is handed over directly, since without a folder there is no master file to load it
    // from.
    work.EntryCount = 1;
    work.Entries.push_back(MasterEntry{"A00", "1.b4 1/2"});
    std::filesystem::remove_all(folder_);
    ScriptedConsole console;
    try {
        BuildIndex(console, work);
        FAIL() << "the build went on without its index file";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.exitCode, 0);
    }
    // The indexing line is absent, so the file is opened before any progress is shown. The failure
    // is reported with one beep, and the console is left open.
    EXPECT_EQ(console.Transcript(), "\n Could not open Kelmarix.NX1\n");
    EXPECT_EQ(console.BeepCount(), 1);
    EXPECT_FALSE(console.Closed());
}

// A name planted beside an index file, such as a link to another file under a name the build might
// use, is neither followed nor overwritten.
TEST_F(PhaseTwoTest, PlantedLinksAreNeverWrittenThrough) {
    for (const char* planted : {"Kelmarix.NX1.new", "Kelmarix.NX2.new"}) {
        // On the first round neither name exists; both calls accept that without throwing. From
        // the second round on, the old victim has to go before a new one is written.
        std::filesystem::remove_all("victim");
        std::filesystem::remove(planted);
        WriteFile("victim", "keep");
        std::filesystem::create_symlink("victim", planted);
        ScriptedConsole console;
        ASSERT_EQ(Run("A00 Polish (Sokolsky) opening\n1.b4 1/2\n", console), Outcome::Built) << planted;
        EXPECT_EQ(ReadFile("victim"), "keep") << planted;
        // The planted link must still be there as a link: the build may neither write through it
        // nor delete it to take its name.
        EXPECT_TRUE(std::filesystem::is_symlink(planted)) << planted;
        // The finished files must be files of their own. Had the link been renamed into place,
        // reading it would give the right text and hide the mistake.
        EXPECT_FALSE(std::filesystem::is_symlink("Kelmarix.NX1")) << planted;
        EXPECT_FALSE(std::filesystem::is_symlink("Kelmarix.NX2")) << planted;
        EXPECT_EQ(ReadFile("Kelmarix.NX1"), "b4 >A00 Polish (Sokolsky) opening\r\n") << planted;
        EXPECT_EQ(ReadFile("Kelmarix.NX2").size(), kLineRecordSize) << planted;
        // The link is removed before the listing, so both rounds expect the same names and any
        // leftover of the build would stand out.
        std::filesystem::remove(planted);
        EXPECT_EQ(Listing(), "ECOMast.txt;Kelmarix.NX1;Kelmarix.NX2;victim;") << planted;
    }
}

// The ECO lists of the shared data as a Line Master: the two index files must agree with each other
// and with a fresh replay of every line.
TEST_F(PhaseTwoTest, AnIndexOfTheRealEcoListsIsConsistent) {
    const std::filesystem::path folder = std::filesystem::path(KELMARIX_SHARED_DATA) / "eco";
    // Without the data the test is skipped, not failed. The first list alone is looked for; the
    // others are taken to lie beside it.
    if (!std::filesystem::exists(folder / "lichess-a.tsv")) GTEST_SKIP() << "no shared data";
    std::string master;
    int entries = 0;
    for (const char letter : std::string("abcde")) {
        std::ifstream in(folder / (std::string("lichess-") + letter + ".tsv"));
        std::string line;
        // The first line of each list is read and dropped; entries begin with the second.
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string code, name, moves;
            // A row with fewer than three fields is passed over and not counted, so entries stays
            // equal to what the master really holds. Each kept row becomes a head line and a
            // notation line closed by 1/2. The loader stops beyond 10000 entries, which also
            // bounds the lists used here.
            if (std::getline(fields, code, '\t') && std::getline(fields, name, '\t') &&
                std::getline(fields, moves)) {
                master += code + " " + name + "\n" + moves + " 1/2\n";
                ++entries;
            }
        }
    }
    ScriptedConsole console;
    // The transcript is cut to 2000 characters, so that a failure does not flood the output.
    ASSERT_EQ(Outcome::Built, Run(master, console)) << console.Transcript().substr(0, 2000);
    const auto lines = ReadIndexLines("Kelmarix.NX1");
    ASSERT_TRUE(lines.has_value());
    ASSERT_EQ(lines->size(), static_cast<std::size_t>(entries));
    const std::vector<LineRecord> records = Records();
    ASSERT_EQ(records.size(), lines->size());

    ErrorReporter reporter;
    Board board(reporter);
    // One element more than there are records, because line numbers start at 1 and slot 0 stays
    // unused.
    std::vector<bool> seen(records.size() + 1, false);
    for (std::size_t j = 0; j < records.size(); ++j) {
        const LineRecord& record = records[j];
        // The range is checked first, since LineNumber is used as an index in seen and lines just
        // below. With no number twice and as many records as lines, each line has exactly one
        // record.
        ASSERT_GE(record.LineNumber, 1);
        ASSERT_LE(record.LineNumber, static_cast<int>(records.size()));
        ASSERT_FALSE(seen[record.LineNumber]) << "line " << record.LineNumber << " twice";
        seen[record.LineNumber] = true;
        if (j > 0) {
            ASSERT_GE(records[j - 1].Depth, record.Depth) << "record " << j + 1;
        }

        std::istringstream moves{std::string(IndexLineMoves((*lines)[record.LineNumber - 1]))};
        std::vector<std::string> tokens{std::istream_iterator<std::string>(moves), {}};
        // A line longer than the limit has its depth cut to it; a shorter one must have a depth
        // equal to its number of moves.
        ASSERT_EQ(record.Depth, std::min<int>(kIndexedPlies, tokens.size())) << "line " << record.LineNumber;
        // One board serves all the lines, so it has to go back to the start before each replay.
        board.ResetToStart();
        for (int n = 0; n < kIndexedPlies; ++n) {
            if (n < record.Depth) {
                ASSERT_TRUE(PlaySanMove(board, tokens[n]).played) << "line " << record.LineNumber;
                ASSERT_EQ(record.Hashes[n], HashPosition(board))
                    << "line " << record.LineNumber << " ply " << n + 1;
            } else {
                ASSERT_EQ(record.Hashes[n], 0) << "line " << record.LineNumber << " ply " << n + 1;
            }
        }
    }
}

}  // namespace
}  // namespace kelmarix
