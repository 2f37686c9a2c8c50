// Inputs with which the fuzz targets found faults in the importer, kept under fuzz/regressions/: each
// is imported again, and the Line Master written must build an index without a stop.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "console/ScriptedConsole.h"
#include "convert/EcoImport.h"
#include "files/tests/WorkFolder.h"
#include "index/IndexBuild.h"
#include "index/IndexFiles.h"
#include "index/LineMaster.h"

namespace kelmarix {
namespace {

namespace fs = std::filesystem;

const fs::path kInputs = fs::path(KELMARIX_SOURCE_DIR) / "fuzz" / "regressions" / "eco_sources";

using ImportRegressionTest = testing::WorkFolderTest;

TEST_F(ImportRegressionTest, ImportedLineMasterBuildsAnIndex) {
    struct Row {
        const char* file;
        int written;
        int malformed;
    };
    // Names with a ")" before any "(" that the Line Master reader took, code and all, for notation
    // joined to the entry before: such entries are left out as malformed.
    const Row rows[] = {
        {"name-read-as-notation.eco", 1, 1},
        {"names-read-as-notation-among-others.eco", 1, 2},
    };
    for (const Row& row : rows) {
        ScriptedConsole console;
        const ImportFileResult imported =
            ImportEcoFile(console, (kInputs / row.file).string(), kDefaultLineMasterFile);
        ASSERT_TRUE(imported.ok) << row.file << ": " << imported.error;
        EXPECT_EQ(imported.import.summary.written, row.written) << row.file;
        EXPECT_EQ(imported.import.summary.malformed, row.malformed) << row.file;

        MasterWorkRec work;
        ASSERT_NO_THROW({
            LoadMasterEntries(console, MasterPhase::LineMaster, kDefaultLineMasterFile, work);
            BuildIndex(console, work);
        }) << row.file;
        const std::optional<std::vector<std::string>> lines = ReadIndexLines(std::string(kIndexTextFile));
        ASSERT_TRUE(lines.has_value()) << row.file;
        EXPECT_EQ(static_cast<int>(lines->size()), row.written) << row.file;
    }
}

}  // namespace
}  // namespace kelmarix
