// convert_import_bench.cpp
// Importing ECO lists into a Line Master: Debian's full SCID list and the lichess lists of the shared
// data. Items are the entries the import read; the entries it wrote are reported beside them.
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

// Items: the entries read over all iterations; "entries read" and "entries written": those of one
// import (the last), as its summary counts them.
void ReportCounts(benchmark::State& state, int64_t read, const ImportSummary& one) {
    state.SetItemsProcessed(read);
    state.counters["entries read"] = one.read;
    state.counters["entries written"] = one.written;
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
    ImportSummary last;
    int64_t read = 0;
    for (auto _ : state) {
        const ImportResult result = ImportEcoList(console, text);
        std::string master = FormatLineMaster(result, path);
        benchmark::DoNotOptimize(master);
        read += result.summary.read;
        last = result.summary;
    }
    ReportCounts(state, read, last);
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
    ImportSummary last;
    int64_t read = 0;
    for (auto _ : state) {
        const ImportFileResult result = ImportEcoFile(console, path, output);
        if (!result.ok) {
            state.SkipWithError(result.error.c_str());
            break;
        }
        read += result.import.summary.read;
        last = result.import.summary;
    }
    std::filesystem::remove(output);
    if (read > 0) ReportCounts(state, read, last);
}
BENCHMARK(BM_ImportScidFile)->Unit(benchmark::kMillisecond);

void BM_ImportLichessLists(benchmark::State& state) {
    const std::string folder = std::string(KELMARIX_SHARED_DATA) + "/eco";
    std::string texts[5];
    const char* parts[] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; ++i) {
        const std::string path = folder + "/lichess-" + parts[i] + ".tsv";
        if (!std::filesystem::exists(path)) {
            state.SkipWithError("no lichess lists in the shared data (eco/lichess-a.tsv ... e.tsv)");
            return;
        }
        texts[i] = ReadAll(path);
    }
    ScriptedConsole console;
    ImportSummary total;
    int64_t read = 0;
    for (auto _ : state) {
        total = ImportSummary{};
        for (const std::string& text : texts) {
            const ImportResult result = ImportEcoList(console, text);
            benchmark::DoNotOptimize(result.entries.data());
            total.read += result.summary.read;
            total.written += result.summary.written;
        }
        read += total.read;
    }
    ReportCounts(state, read, total);
}
BENCHMARK(BM_ImportLichessLists)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelmarix

BENCHMARK_MAIN();
