// The index built in memory from a Line Master or an ECO list is the index that Phase II writes and
// Phase III loads.
#include "stream/IndexSource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/ScriptedConsole.h"
#include "convert/EcoImport.h"
#include "convert/ImportedEntries.h"
#include "files/tests/WorkFolder.h"
#include "index/IndexFilePair.h"
#include "index/PhaseTwo.h"

namespace kelmarix {
namespace {

namespace fs = std::filesystem;

const fs::path kShared = KELMARIX_SHARED_DATA;
const fs::path kFixtures = fs::path(KELMARIX_SOURCE_DIR) / "convert" / "tests" / "fixtures" / "eco";

// The first difference between two indexes, or the empty text.
std::string Difference(const LineIndex& a, const LineIndex& b) {
    if (a.LineCount != b.LineCount) return "line count";
    if (a.LineTexts != b.LineTexts) return "line texts";
    if (a.LineRecords != b.LineRecords) return "records";
    if (a.DepthTable != b.DepthTable) return "depth table";
    for (int n = 1; n <= kMatchPlies; ++n) {
        const auto& x = a.PlyLookup[n];
        const auto& y = b.PlyLookup[n];
        if (x.size() != y.size()) return "lookup size at ply " + std::to_string(n);
        for (std::size_t k = 0; k < x.size(); ++k) {
            if (x[k].hash != y[k].hash || x[k].position != y[k].position)
                return "lookup at ply " + std::to_string(n);
        }
        if (a.PlyHashBits[n] != b.PlyHashBits[n]) return "hash bits at ply " + std::to_string(n);
    }
    const LinePositionStore& p = a.Positions;
    const LinePositionStore& q = b.Positions;
    if (p.initial != q.initial || p.changes != q.changes || p.fault != q.fault) return "positions";
    if (p.lines.size() != q.lines.size()) return "positions' line count";
    for (std::size_t k = 0; k < p.lines.size(); ++k) {
        if (p.lines[k].offset != q.lines[k].offset || p.lines[k].plies != q.lines[k].plies ||
            p.lines[k].failed != q.lines[k].failed)
            return "positions of line " + std::to_string(k + 1);
    }
    return {};
}

class IndexSourceTest : public testing::WorkFolderTest {
  protected:
    // Phase II on the Line Master, then the files loaded as Phase III loads them.
    static LineIndex ThroughTheFiles(const std::string& lineMaster) {
        ScriptedConsole console(std::vector<std::string>(20, ""));
        EXPECT_TRUE(RunPhaseTwo(console, lineMaster));
        LineIndex index;
        PrepareLineIndex(index, ReadIndexFilePair(console, ""));
        return index;
    }

    static LineIndex InMemory(const std::string& file, const OpeningListReader& reader) {
        LineIndex index;
        std::string error;
        EXPECT_TRUE(LoadMasterIndex(file, reader, index, error)) << file << ": " << error;
        return index;
    }

    static std::string SharedTsv() {
        std::string content = "eco\tname\tpgn\n";
        for (const char letter : std::string("abcde")) {
            const std::string list =
                ReadFile((kShared / "eco" / (std::string("lichess-") + letter + ".tsv")).string());
            content += list.substr(list.find('\n') + 1);
        }
        return content;
    }
};

TEST_F(IndexSourceTest, LineMasterAsPhaseTwoIndexesIt) {
    const std::string master =
        "; a Line Master\r\nB12 Caro-Kann: Advance variation\r\n1.e4 c6 2.d4 d5 3.e5 1/2\r\n"
        "C42/3 Petrov Defence\r\n1.e4 e5 2.Nf3 Nf6 1/2\r\nC40 King's Knight\r\n1.e4 e5\r\n2.Nf3 1/2\r\n"
        "A00 Same depth\r\n1.a3 a6 2.a4 1/2\r\nA00 Same depth again\r\n1.h3 h6 2.h4 1/2\r\n";
    WriteFile("ECOMast.txt", master);
    const LineIndex memory = InMemory("ECOMast.txt", {});
    EXPECT_EQ(memory.LineCount, 5);
    EXPECT_EQ(Difference(memory, ThroughTheFiles("ECOMast.txt")), "");
}

// Each list as kelmarix-import turns it into a Line Master for Phase II, and as the command indexes it.
TEST_F(IndexSourceTest, EcoListsAsTheImportAndPhaseTwoIndexThem) {
    struct Row {
        std::string name;
        std::string content;
    };
    std::vector<Row> rows;
    for (const char* fixture : {"small.eco", "small.pgn", "small.tsv", "reduction.eco"}) {
        rows.push_back({fixture, ReadFile((kFixtures / fixture).string())});
    }
    if (fs::exists(kShared / "eco")) rows.push_back({"lichess.tsv", SharedTsv()});
    if (fs::exists(kDebianEcoList)) rows.push_back({"scid.eco", ReadFile(std::string(kDebianEcoList))});
    for (const Row& row : rows) {
        WriteFile(row.name, row.content);
        const LineIndex memory = InMemory(row.name, ImportedMasterEntries);
        ScriptedConsole console;
        const ImportFileResult imported = ImportEcoFile(console, row.name, "ECOMast.txt");
        ASSERT_TRUE(imported.ok) << row.name << ": " << imported.error;
        EXPECT_GT(memory.LineCount, 0) << row.name;
        EXPECT_EQ(Difference(memory, ThroughTheFiles("ECOMast.txt")), "") << row.name;
    }
}

TEST_F(IndexSourceTest, MastersThatGiveNoIndex) {
    WriteFile("Empty.txt", "; nothing but a comment\r\n");
    struct Row {
        const char* file;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"Missing.txt", "cannot read the master Missing.txt"},
        {"Empty.txt", "Empty.txt holds no entry to index"},
    };
    for (const Row& row : rows) {
        LineIndex index;
        std::string error;
        EXPECT_FALSE(LoadMasterIndex(row.file, ImportedMasterEntries, index, error)) << row.file;
        EXPECT_EQ(error, row.expected);
    }
}

TEST_F(IndexSourceTest, IndexFilesOfAFolder) {
    fs::create_directory("one");
    fs::create_directory("two");
    WriteFile("two/Kelmarix.NX2");
    EXPECT_FALSE(HasIndexFiles(""));
    EXPECT_FALSE(HasIndexFiles("one"));
    EXPECT_TRUE(HasIndexFiles("two"));
    WriteFile("Kelmarix.NX1");
    EXPECT_TRUE(HasIndexFiles(""));
}

// The index files of a folder loaded without a console give the line that Phase III's window would
// show last when the load ends the run.
TEST_F(IndexSourceTest, IndexFolderFailures) {
    WriteFile("ECOMast.txt",
              "B12 Caro-Kann\r\n1.e4 c6 2.d4 d5 3.e5 1/2\r\nC42 Petrov\r\n1.e4 e5 2.Nf3 Nf6 1/2\r\n"
              "A00 Anderssen\r\n1.a3 1/2\r\n");
    const LineIndex expected = ThroughTheFiles("ECOMast.txt");
    const std::string lines = ReadFile("Kelmarix.NX1");
    const std::string records = ReadFile("Kelmarix.NX2");
    ASSERT_EQ(records.size(), 3 * 126u);
    std::string badLine = records;
    badLine[126 + 2] = 9;  // the second record's line number (16 bits at offset 2) past the last line
    badLine[126 + 3] = 0;
    struct Row {
        const char* name;
        std::optional<std::string> lines;
        std::optional<std::string> records;
        std::string error;  // empty: the load succeeds
    };
    const std::vector<Row> rows = {
        {"a whole pair", lines, records, ""},
        {"no line file", std::nullopt, records, "case: Index file (1) from Phase II missing"},
        {"no record file", lines, std::nullopt, "case: Index file (2) from Phase II missing"},
        {"record file one record short", lines, records.substr(0, 2 * 126),
         "case: Terminating Error: ndx1<>ndx2 ref: 4399"},
        {"last record cut short", lines, records.substr(0, 3 * 126 - 1),
         "case: Terminating Error: Bad index (2) ref: 4398"},
        {"empty record file", lines, "", "case: Terminating Error: Bad index (2) ref: 4398"},
        {"one record more", lines, records + records.substr(0, 126),
         "case: Terminating Error: ndx1<>ndx2 (2) ref: 4400"},
        {"a line number outside the index", lines, badLine,
         "case: Terminating Error: Bad index (2) ref: 4398"},
    };
    for (const Row& row : rows) {
        fs::remove_all("case");
        fs::create_directory("case");
        if (row.lines) WriteFile("case/Kelmarix.NX1", *row.lines);
        if (row.records) WriteFile("case/Kelmarix.NX2", *row.records);
        LineIndex index;
        std::string error;
        EXPECT_EQ(LoadFolderIndex("case", index, error), row.error.empty()) << row.name;
        EXPECT_EQ(error, row.error) << row.name;
        if (row.error.empty()) {
            EXPECT_EQ(Difference(index, expected), "") << row.name;
        }
    }
}

// An entry that does not replay stops the build in memory with the line that Phase II shows.
TEST_F(IndexSourceTest, EntryThatDoesNotReplay) {
    MasterWorkRec work;
    work.Entries = {{"B12 Caro-Kann", "1.e4 c6 2.d4 d5 1/2"}, {"X00 Broken", "1.e4 e5 2.Ke3 1/2"}};
    work.EntryCount = 2;
    LineIndex index;
    const LoadStop stop = BuildLineIndex(work, index);
    EXPECT_EQ(stop.kind, LoadStop::Kind::Message);
    EXPECT_EQ(stop.Line(), "Line #2: Bad move: (2.Ke3)");
}

}  // namespace
}  // namespace kelmarix
