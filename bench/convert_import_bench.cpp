// Importing ECO lists into a Line Master: the full SCID list (10,360 entries) and the lichess lists.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "console/ScriptedConsole.h"
#include "convert/EcoImport.h"

namespace kelmarix {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reading, replaying, reducing and formatting, from the text in memory.
void BM_ImportScidList(benchmark::State& state) {
    const std::string path = "/usr/share/scid/data/scid.eco";
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("no /usr/share/scid/data/scid.eco (package scid-data)");
        return;
    }
    const std::string text = ReadAll(path);
    ScriptedConsole console;
    for (auto _ : state) {
        const ImportResult result = ImportEcoList(console, text);
        std::string master = FormatLineMaster(result, path);
        benchmark::DoNotOptimize(master);
    }
    state.SetItemsProcessed(state.iterations() * 10360);
}
BENCHMARK(BM_ImportScidList)->Unit(benchmark::kMillisecond);

// The whole file route: read, import, write under a temporary name and rename.
void BM_ImportScidFile(benchmark::State& state) {
    const std::string path = "/usr/share/scid/data/scid.eco";
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("no /usr/share/scid/data/scid.eco (package scid-data)");
        return;
    }
    const std::string output =
        (std::filesystem::temp_directory_path() / "kelmarix-import-bench.txt").string();
    ScriptedConsole console;
    for (auto _ : state) {
        const ImportFileResult result = ImportEcoFile(console, path, output);
        if (!result.ok) state.SkipWithError(result.error.c_str());
    }
    std::filesystem::remove(output);
}
BENCHMARK(BM_ImportScidFile)->Unit(benchmark::kMillisecond);

void BM_ImportLichessLists(benchmark::State& state) {
    const std::string folder = std::string(KELMARIX_SHARED_DATA) + "/eco";
    if (!std::filesystem::exists(folder + "/lichess-a.tsv")) {
        state.SkipWithError("no lichess lists in the shared data");
        return;
    }
    std::string texts[5];
    const char* parts[] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; ++i) texts[i] = ReadAll(folder + "/lichess-" + parts[i] + ".tsv");
    ScriptedConsole console;
    for (auto _ : state) {
        for (const std::string& text : texts) benchmark::DoNotOptimize(ImportEcoList(console, text));
    }
    state.SetItemsProcessed(state.iterations() * 3807);
}
BENCHMARK(BM_ImportLichessLists)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelmarix

BENCHMARK_MAIN();
