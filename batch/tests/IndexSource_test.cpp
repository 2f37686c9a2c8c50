// The index built in memory from a Line Master or an ECO list is the index that Phase II writes and
// Phase III loads.
#include "batch/IndexSource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/ScriptedConsole.h"
#include "console/tests/WorkFolder.h"
#include "convert/EcoImport.h"
#include "convert/ImportedEntries.h"
#include "index/PhaseTwo.h"

namespace kelmarix {
namespace {

namespace fs = std::filesystem;

// Builds an index for the same openings in two ways and asks for identical results. InMemory takes
// the direct way through LoadMasterIndex, ThroughTheFiles runs Phase II and loads the files it
// wrote, and Difference names the first part in which the two disagree. The remaining tests cover
// masters and index folders that cannot be loaded, where the exact error line matters, and the
// check whether a folder holds index files.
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
    }
    return {};
}

class IndexSourceTest : public testing::WorkFolderTest {
  protected:
    // Phase II on the Line Master, then the files loaded as Phase III loads them.
    static LineIndex ThroughTheFiles(const std::string& lineMaster) {
        ScriptedConsole console(std::vector<std::string>(20, ""));
        // Writes the index files that the next statements read, so the order is fixed. EXPECT is
        // used because ASSERT works only in functions that return void.
        EXPECT_TRUE(RunPhaseTwo(console, lineMaster));
        LineIndex index;
        PrepareLineIndex(index, ReadIndexFilePair(console, ""));
        return index;
    }

    static LineIndex InMemory(const std::string& file, const OpeningListReader& reader) {
        ScriptedConsole console(std::vector<std::string>(20, ""));
        LineIndex index;
        std::string error;
        EXPECT_TRUE(LoadMasterIndex(console, file, reader, index, error)) << file << ": " << error;
        return index;
    }

    // Joins the five lists into one table with a single heading. Each list's own heading is cut
    // off up to its first line break; a text without one would be kept whole, as npos + 1 is 0.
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
    // The entries stand out of depth order, with 5, 4, 3, 3 and 3 plies, so both ways must sort
    // them, and order equal depths, alike. The text also has a comment line, a code with a suffix,
    // C42/3, and moves spread over two lines.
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
    // The large lists are used only where they are installed; elsewhere the test runs on the four
    // fixtures alone.
    if (fs::exists(kShared / "eco")) rows.push_back({"lichess.tsv", SharedTsv()});
    if (fs::exists(kDebianEcoList)) rows.push_back({"scid.eco", ReadFile(std::string(kDebianEcoList))});
    for (const Row& row : rows) {
        WriteFile(row.name, row.content);
        const LineIndex memory = InMemory(row.name, ImportedMasterEntries);
        ScriptedConsole console;
        // The same file is now turned into a Line Master, which ThroughTheFiles indexes below.
        // Every row writes ECOMast.txt anew, so the import must succeed, or an older master would
        // be compared.
        const ImportFileResult imported = ImportEcoFile(console, row.name, "ECOMast.txt");
        ASSERT_TRUE(imported.ok) << row.name << ": " << imported.error;
        // Two empty indexes would also show no difference, so the comparison proves something only
        // if there are lines.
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
        ScriptedConsole console;
        LineIndex index;
        std::string error;
        EXPECT_FALSE(LoadMasterIndex(console, row.file, ImportedMasterEntries, index, error)) << row.file;
        EXPECT_EQ(error, row.expected);
    }
}

TEST_F(IndexSourceTest, IndexFilesOfAFolder) {
    fs::create_directory("one");
    fs::create_directory("two");
    // One file of the pair is enough for the folder to count; the pair's completeness is not
    // tested here.
    WriteFile("two/Kelmarix.NX2");
    EXPECT_FALSE(HasIndexFiles(""));
    EXPECT_FALSE(HasIndexFiles("one"));
    EXPECT_TRUE(HasIndexFiles("two"));
    WriteFile("Kelmarix.NX1");
    EXPECT_TRUE(HasIndexFiles(""));
}

}  // namespace
}  // namespace kelmarix
