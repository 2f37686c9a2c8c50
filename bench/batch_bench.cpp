// batch_bench.cpp
// The index that kelmarix-classify builds in memory from --master before it classifies a game:
// Debian's SCID list (/usr/share/scid/data/scid.eco, package scid-data) read, imported (replayed,
// checked, reduced to 10,000 lines) and indexed, then its two steps alone. Items: the lines indexed.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <string>

#include "convert/ImportedEntries.h"
#include "files/FileSystem.h"
#include "stream/IndexSource.h"

namespace kelmarix {
namespace {

bool HaveScidList(benchmark::State& state) {
    if (std::filesystem::exists(kDebianEcoList)) return true;
    state.SkipWithError("no /usr/share/scid/data/scid.eco (package scid-data)");
    return false;
}

void ReportLines(benchmark::State& state, const LineIndex& index) {
    state.SetItemsProcessed(index.LineCount * static_cast<int64_t>(state.iterations()));
    state.counters["lines"] = index.LineCount;
}

// What --master does: the file read, imported and indexed.
void BM_MasterIndexScid(benchmark::State& state) {
    if (!HaveScidList(state)) return;
    LineIndex index;
    for (auto _ : state) {
        std::string error;
        if (!LoadMasterFileIndex(kDebianEcoList, ImportedMasterEntries, index, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    ReportLines(state, index);
}
BENCHMARK(BM_MasterIndexScid)->Unit(benchmark::kMillisecond)->UseRealTime();

// The import alone: the entries of the list in memory, as a Line Master would hold them.
void BM_MasterImportScid(benchmark::State& state) {
    if (!HaveScidList(state)) return;
    const std::optional<std::string> text = ReadFileBytes(std::string(kDebianEcoList));
    std::size_t entries = 0;
    for (auto _ : state) {
        const std::optional<ImportedEntries> listed = ImportedMasterEntries(*text);
        entries = listed ? listed->entries.size() : 0;
        benchmark::DoNotOptimize(entries);
    }
    state.counters["lines"] = static_cast<double>(entries);
}
BENCHMARK(BM_MasterImportScid)->Unit(benchmark::kMillisecond)->UseRealTime();

// The index build alone: the imported entries replayed into records, sorted, with their positions.
void BM_MasterBuildScid(benchmark::State& state) {
    if (!HaveScidList(state)) return;
    const std::optional<std::string> text = ReadFileBytes(std::string(kDebianEcoList));
    const std::optional<ImportedEntries> listed = ImportedMasterEntries(*text);
    MasterWorkRec work;
    work.Entries = listed->entries;
    work.EntryCount = static_cast<int16_t>(work.Entries.size());
    LineIndex index;
    for (auto _ : state) {
        if (const LoadStop stop = BuildLineIndex(work, index)) {
            state.SkipWithError(stop.Line().c_str());
            return;
        }
    }
    ReportLines(state, index);
}
BENCHMARK(BM_MasterBuildScid)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kelmarix

BENCHMARK_MAIN();
