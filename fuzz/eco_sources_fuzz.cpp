// eco_sources_fuzz.cpp
// The ECO importer's source readers: the input is an ECO list, read by each of the three readers
// whatever its layout, then imported from its file into a Line Master. An imported Line Master must
// build an index without a stop, so a build that ends the run is a fault here. A list of a few
// entries is also imported with a smaller entry limit, so that the reduction runs on it (on longer
// lists the reduction takes too long for fuzzing).
#include <cstdio>
#include <cstdlib>

#include "convert/EcoImport.h"
#include "convert/EcoSources.h"
#include "fuzz/FuzzSupport.h"
#include "index/IndexBuild.h"
#include "index/LineMaster.h"

namespace kelmarix::fuzz {
namespace {

constexpr std::size_t kSmallEntryLimit = 3;
constexpr std::size_t kMostEntriesReduced = 24;

void BuildImportedIndex(SilentConsole& console) {
    try {
        MasterWorkRec work;
        LoadMasterEntries(console, MasterPhase::LineMaster, kDefaultLineMasterFile, work);
        BuildIndex(console, work);
    } catch (const ProgramExit&) {
        std::fprintf(stderr, "imported Line Master stops the index build: %s\n",
                     console.TerminatingMessage().c_str());
        std::abort();
    }
}

}  // namespace
}  // namespace kelmarix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace kelmarix;
    fuzz::EnterWorkFolder();
    const std::string_view content = fuzz::AsText(data, size);
    DetectEcoLayout(content);
    SplitMoveText(content);
    ReadScidEco(content);
    ReadPgnEco(content);
    ReadTsvEco(content);

    fuzz::SilentConsole console;
    constexpr std::string_view kName = "source.eco";
    fuzz::WriteInputFile(kName, content);
    ImportFileResult imported;
    fuzz::RunStep(console, [&] { imported = ImportEcoFile(console, kName, kDefaultLineMasterFile); });
    if (!imported.ok) return 0;
    fuzz::BuildImportedIndex(console);

    const std::size_t entries = imported.import.entries.size();
    if (entries > fuzz::kSmallEntryLimit && entries <= fuzz::kMostEntriesReduced) {
        fuzz::RunStep(console, [&] { ImportEcoList(console, content, fuzz::kSmallEntryLimit); });
    }
    return 0;
}
