// index_bench.cpp
// Phase II over a Line Master of 10,000 entries: reading the master, replaying every line, writing
// and sorting the index. The master is made from the ECO opening lists of the shared data, cycled to
// 10,000 entries; without them, from a few fixed lines.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/Console.h"
#include "index/LineMaster.h"
#include "index/PhaseTwo.h"

namespace kelmarix {
namespace {

class SilentConsole : public Console {
  public:
    void Write(std::string_view) override {}
    void NewLine() override {}
    void Flush() override {}
    std::string ReadLine(std::size_t) override { return {}; }
    void Clear() override {}
    void ShowErrorBox(std::string_view) override {}
};

// Line Master entries (head line, then notation line) from the tab-separated ECO lists.
std::vector<std::string> EcoEntries() {
    std::vector<std::string> entries;
    const std::filesystem::path folder = std::filesystem::path(KELMARIX_SHARED_DATA) / "eco";
    for (const char letter : std::string("abcde")) {
        std::ifstream in(folder / (std::string("lichess-") + letter + ".tsv"));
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
    if (entries.empty()) {
        entries = {"C60 Ruy Lopez\n1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6 5.O-O Be7 1/2\n",
                   "D37 Queen's gambit declined\n1.d4 d5 2.c4 e6 3.Nc3 Nf6 4.Nf3 Be7 1/2\n",
                   "B90 Sicilian Najdorf\n1.e4 c5 2.Nf3 d6 3.d4 cxd4 4.Nxd4 Nf6 5.Nc3 a6 1/2\n"};
    }
    return entries;
}

void BM_PhaseTwoTenThousandLines(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::temp_directory_path() / ("kelmarix-index-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path previous = fs::current_path();
    fs::current_path(folder);

    const std::vector<std::string> entries = EcoEntries();
    std::string master;
    for (int i = 0; i < kMaxMasterEntries; ++i) master += entries[i % entries.size()];
    std::ofstream("ECOMast.txt", std::ios::binary) << master;

    SilentConsole console;
    for (auto _ : state) RunPhaseTwo(console, "ECOMast.txt");
    state.counters["lines"] = kMaxMasterEntries;
    state.counters["NX2 bytes"] = static_cast<double>(fs::file_size("Kelmarix.NX2"));

    fs::current_path(previous);
    fs::remove_all(folder);
}
BENCHMARK(BM_PhaseTwoTenThousandLines)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kelmarix

BENCHMARK_MAIN();
