// classify_phasethree_bench.cpp
// Phase III over 4000 real games with the index of a Line Master (10,000 lines from the full ECO list
// when given with --master FILE): the whole run from loading the games to the closed output file,
// with the console output sent to a file, and the matching alone per game.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "base/ErrorReporter.h"
#include "chess/Board.h"
#include "classify/LineIndex.h"
#include "classify/Matcher.h"
#include "console/Console.h"
#include "index/IndexBuild.h"
#include "index/IndexFilePair.h"
#include "index/LineMaster.h"
#include "phasethree/PhaseThree.h"

namespace kelmarix {
namespace {

namespace fs = std::filesystem;

// The console of a run whose output goes to a file; every question is answered "a" (skip all games
// at the review, append at the output question), every pause passes.
class FileConsole : public Console {
  public:
    explicit FileConsole(const fs::path& path) : out_(path, std::ios::binary) {}
    void Write(std::string_view text) override {
        out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    void NewLine() override { out_.put('\n'); }
    void Flush() override { out_.flush(); }
    std::string ReadLine(std::size_t) override { return "a"; }
    void Clear() override {}
    void ShowErrorBox(std::string_view message) override { out_ << "error box: " << message << '\n'; }

  private:
    std::ofstream out_;
};

struct BenchSetup {
    fs::path folder;
    int games = 0;
    std::string problem;  // why the benchmark cannot run
};

// The first 4000 games of the shared collections, as one PGN file.
int WriteGames(const fs::path& to) {
    const fs::path folder = fs::path(KELMARIX_SHARED_DATA) / "pgn";
    if (!fs::exists(folder)) return 0;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().extension() == ".pgn") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    std::ofstream out(to, std::ios::binary);
    int games = 0;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::string line;
        while (std::getline(in, line) && games <= kMaxGames) {
            if (line.rfind("[Event ", 0) == 0 && ++games > kMaxGames) break;
            out << line << '\n';
        }
    }
    return std::min(games, kMaxGames);
}

BenchSetup& Setup() {
    static BenchSetup setup;
    return setup;
}

void Prepare(const std::string& master) {
    BenchSetup& setup = Setup();
    if (master.empty() || !fs::exists(master)) {
        setup.problem = "give a Line Master with --master FILE (bench/run-all.sh imports the full ECO list)";
        return;
    }
    setup.folder = fs::temp_directory_path() / ("kelmarix-phase3-bench-" + std::to_string(::getpid()));
    fs::create_directories(setup.folder);
    fs::copy_file(master, setup.folder / "ECOMast.txt", fs::copy_options::overwrite_existing);
    fs::current_path(setup.folder);
    setup.games = WriteGames("Games.pgn");
    if (setup.games == 0) {
        setup.problem = "no games: the shared game collections are missing";
        return;
    }
    FileConsole console(setup.folder / "phase2.txt");
    MasterWorkRec work;
    LoadMasterEntries(console, MasterPhase::LineMaster, "ECOMast.txt", work);
    BuildIndex(console, work);
}

bool Ready(benchmark::State& state) {
    if (!Setup().problem.empty()) {
        state.SkipWithError(Setup().problem.c_str());
        return false;
    }
    return true;
}

PhaseThreeSettings Settings() {
    PhaseThreeSettings settings;
    settings.PgnInputFile = "Games.pgn";
    settings.PgnOutputFile = "Out.pgn";
    settings.CodeTag = "ECO";
    settings.OpeningTag = "Opening";
    return settings;
}

// Games and index lines are counted from what the run read and wrote: the games of the output file
// it wrote last, and the lines of the index it loaded.
void BM_PhaseThreeWholeRun(benchmark::State& state) {
    if (!Ready(state)) return;
    for (auto _ : state) {
        fs::remove("Out.pgn");
        OptionSet options = OptionSet::Of("LGXD");
        PhaseThreeState phase(options);
        FileConsole console(Setup().folder / "phase3.txt");
        RunPhaseThree(console, Settings(), phase);
    }
    FileConsole console(Setup().folder / "check.txt");
    GameTable written;
    std::string error;
    if (!LoadGameFile(console, "Out.pgn", written, error)) {
        state.SkipWithError(("Phase III wrote no games: " + error).c_str());
        return;
    }
    LineIndex index;
    PrepareLineIndex(index, ReadIndexFilePair(console, ""));
    state.counters["games"] = written.GameCount;
    state.counters["index lines"] = index.LineCount;
    state.SetItemsProcessed(static_cast<int64_t>(written.GameCount) *
                            static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PhaseThreeWholeRun)->Unit(benchmark::kMillisecond)->UseRealTime();

// The games replayed once; the matcher alone is timed, per game.
void BM_MatchPerGame(benchmark::State& state) {
    if (!Ready(state)) return;
    FileConsole console(Setup().folder / "match.txt");
    LineIndex index;
    PrepareLineIndex(index, ReadIndexFilePair(console, ""));
    GameTable games;
    std::string error;
    LoadGameFile(console, "Games.pgn", games, error);
    ErrorReporter reporter;
    Board board(reporter);
    GameReplay replay(kMatchPlies);
    std::vector<std::vector<PositionHash>> hashes;
    std::vector<std::vector<BoardSnapshot>> snapshots;
    for (const GameEntry& game : games.Games) {
        if (game.Rejected || !replay.Replay(board, game)) continue;
        const GamePositions p = replay.Positions();
        hashes.emplace_back(p.hashes, p.hashes + p.plies);
        snapshots.emplace_back(p.snapshots, p.snapshots + p.plies);
    }
    if (hashes.empty()) {
        state.SkipWithError("no game of Games.pgn replayed");
        return;
    }
    Matcher matcher(index);
    MatchResult result;
    std::size_t matched = 0;
    std::size_t k = 0;
    for (auto _ : state) {
        const GamePositions p{static_cast<int>(hashes[k].size()), hashes[k].data(), snapshots[k].data()};
        matcher.MatchGame(p, result);
        matched += result.found ? 1 : 0;
        k = (k + 1) % hashes.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["games replayed"] = static_cast<double>(hashes.size());
    state.counters["matched share"] = static_cast<double>(matched) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MatchPerGame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelmarix

int main(int argc, char** argv) {
    std::string master;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--master" && i + 1 < argc) {
            master = argv[++i];
        } else if (arg.rfind("--master=", 0) == 0) {
            master = arg.substr(9);
        } else {
            rest.push_back(argv[i]);
        }
    }
    const kelmarix::fs::path previous = kelmarix::fs::current_path();
    if (!master.empty()) master = kelmarix::fs::absolute(master).string();
    kelmarix::Prepare(master);
    if (!kelmarix::Setup().problem.empty())
        std::cerr << "classify_phasethree_bench: " << kelmarix::Setup().problem << "\n";
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kelmarix::fs::current_path(previous);
    if (!kelmarix::Setup().folder.empty()) kelmarix::fs::remove_all(kelmarix::Setup().folder);
    return kelmarix::Setup().problem.empty() ? 0 : 1;
}
