// index_seeds.cpp
// Writes seeds for the index target: each ECO list named on the command line is imported into a Line
// Master, the index is built from it as Phase II builds it, and the pair of index files is packed as
// IndexInput.h lays it out, once without and once with the Hash option.
//
//     index_seeds OUTPUT_FOLDER LIST...
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "console/Termination.h"
#include "convert/EcoImport.h"
#include "files/FileSystem.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/IndexInput.h"
#include "index/IndexBuild.h"
#include "index/LineMaster.h"

namespace kelmarix::fuzz {
namespace {

namespace fs = std::filesystem;

// False when the list gives no index (nothing imported, or the build ended the run).
bool BuildIndexOf(const fs::path& list) {
    SilentConsole console;
    try {
        const ImportFileResult imported = ImportEcoFile(console, list.string(), kLineMasterDefaultName);
        if (!imported.ok || imported.import.entries.empty()) return false;
        MasterWorkRec work;
        LoadMasterEntries(console, MasterPhase::LineMaster, kLineMasterDefaultName, work);
        BuildIndex(console, work);
    } catch (const ProgramExit&) {
        return false;
    }
    return true;
}

int Run(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: index_seeds OUTPUT_FOLDER LIST...\n");
        return 2;
    }
    const fs::path output = fs::absolute(argv[1]);
    std::vector<fs::path> lists;
    for (int i = 2; i < argc; ++i) lists.push_back(fs::absolute(argv[i]));
    fs::create_directories(output);
    EnterWorkFolder();

    int written = 0;
    for (const fs::path& list : lists) {
        if (!BuildIndexOf(list)) {
            std::fprintf(stderr, "index_seeds: no index from %s\n", list.c_str());
            continue;
        }
        const std::optional<std::string> texts = ReadFileBytes(kIndexTextFile);
        const std::optional<std::string> records = ReadFileBytes(kIndexRecordFile);
        if (!texts || !records) return 1;
        for (const bool hash : {false, true}) {
            const fs::path seed = output / (list.filename().string() + (hash ? ".hash" : ""));
            if (WriteFileBytes(seed.string(), PackIndexInput(*texts, *records, hash)) != 0) return 1;
            ++written;
        }
    }
    std::printf("index_seeds: %d seeds\n", written);
    return 0;
}

}  // namespace
}  // namespace kelmarix::fuzz

int main(int argc, char** argv) {
    return kelmarix::fuzz::Run(argc, argv);
}
