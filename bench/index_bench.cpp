// index_bench.cpp
// Phase II over a Line Master of 10,000 entries: reading the master, replaying every line, writing
// and sorting the index. The master is Debian's full ECO list (/usr/share/scid/data/scid.eco, package
// scid-data) imported through the ECO importer; without it, the ECO lists of the shared data cycled
// to 10,000 entries. The label tells which was used; with neither, the benchmark reports an error.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/Console.h"
#include "console/Termination.h"
#include "convert/EcoImport.h"
#include "index/IndexFiles.h"
#include "index/LineMaster.h"
#include "index/PhaseTwo.h"

namespace kelmarix {
namespace {

namespace fs = std::filesystem;

inline constexpr std::string_view kScidEcoList = "/usr/share/scid/data/scid.eco";

class SilentConsole : public Console {
  public:
    void Write(std::string_view) override {}
    void NewLine() override {}
    void Flush() override {}
    std::string ReadLine(std::size_t) override { return {}; }
    void Clear() override {}
    void ShowErrorBox(std::string_view) override {}
};

// Line Master entries (head line, then notation line) from the tab-separated ECO lists; empty when
// any of the lists is missing.
std::vector<std::string> SharedEcoEntries() {
    std::vector<std::string> entries;
    const fs::path folder = fs::path(KELMARIX_SHARED_DATA) / "eco";
    for (const char letter : std::string("abcde")) {
        std::ifstream in(folder / (std::string("lichess-") + letter + ".tsv"));
        if (!in) return {};
        std::string line;
        std::getline(in, line);  // header
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string code, name, moves;
            if (std::getline(fields, code, '\t') && std::getline(fields, name, '\t') &&
                std::getline(fields, moves)) {
                entries.push_back(code + " " + name + "\n" + moves + " 1/2\n");
            }
        }
    }
    return entries;
}

// Writes ECOMast.txt into the working folder; returns what it was made from, or an empty text (with
// the reason in problem) when there is nothing to make it from.
std::string WriteMaster(Console& console, std::string& problem) {
    if (fs::exists(kScidEcoList)) {
        const ImportFileResult result = ImportEcoFile(console, kScidEcoList, kLineMasterDefaultName);
        if (!result.ok) {
            problem = "the import of " + std::string(kScidEcoList) + " failed: " + result.error;
            return {};
        }
        return "scid.eco imported";
    }
    const std::vector<std::string> entries = SharedEcoEntries();
    if (entries.empty()) {
        problem = "no ECO list: neither " + std::string(kScidEcoList) +
                  " (package scid-data) nor the shared eco/lichess-*.tsv lists";
        return {};
    }
    std::string master;
    for (int i = 0; i < kMaxMasterEntries; ++i)
        master += entries[static_cast<std::size_t>(i) % entries.size()];
    std::ofstream(std::string(kLineMasterDefaultName), std::ios::binary) << master;
    return "shared lichess lists cycled (no scid-data)";
}

void BM_PhaseTwoTenThousandLines(benchmark::State& state) {
    const fs::path folder =
        fs::temp_directory_path() / ("kelmarix-index-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path previous = fs::current_path();
    fs::current_path(folder);

    SilentConsole console;
    std::string problem;
    const std::string source = WriteMaster(console, problem);
    bool built = !source.empty();
    if (!built) state.SkipWithError(problem.c_str());
    if (built) {
        for (auto _ : state) {
            try {
                built = RunPhaseTwo(console, kLineMasterDefaultName);
            } catch (const ProgramExit&) {
                built = false;  // a master line that does not replay ends the run
            }
            if (!built) {
                state.SkipWithError("Phase II built no index from the master");
                break;
            }
        }
    }
    if (built) {
        // What the last run wrote: one record per master line indexed.
        const std::optional<LineRecordFile> records = ReadLineRecords(kIndexRecordFile);
        if (!records || records->records.empty()) {
            state.SkipWithError("Phase II left no readable Kelmarix.NX2");
        } else {
            int64_t plies = 0;
            for (const LineRecord& record : records->records) plies += record.Depth;
            const auto lines = static_cast<int64_t>(records->records.size());
            state.SetItemsProcessed(lines * static_cast<int64_t>(state.iterations()));
            state.counters["lines"] = static_cast<double>(lines);
            state.counters["plies indexed"] = static_cast<double>(plies);
            state.counters["NX2 bytes"] = static_cast<double>(fs::file_size(kIndexRecordFile));
            state.SetLabel("master: " + source);
        }
    }

    fs::current_path(previous);
    fs::remove_all(folder);
}
BENCHMARK(BM_PhaseTwoTenThousandLines)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kelmarix

BENCHMARK_MAIN();
