// chess_bench.cpp
// The chess core per ply over the games of the real collections: ReplayMoveText per game as Phase III
// calls it (filter, SAN, hash and snapshot per ply), and PlaySanMove, HashPosition and TakeSnapshot
// alone on pre-filtered tokens. Reports nanoseconds per ply replayed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/ErrorReporter.h"
#include "chess/Board.h"
#include "chess/PositionHash.h"
#include "chess/San.h"
#include "classify/GameReplay.h"
#include "classify/LineIndex.h"
#include "console/ScriptedConsole.h"
#include "files/FileSystem.h"
#include "pgn/GameFile.h"
#include "pgn/MoveText.h"
#include "pgn/SetUpPosition.h"

namespace {

namespace fs = std::filesystem;
using namespace kelmarix;

// Seconds per ply (the inverse of the rate of plies): the console shows "31.2n" for 31.2 ns.
benchmark::Counter TimePerPly(int64_t plies) {
    return benchmark::Counter(static_cast<double>(plies),
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The .pgn files of the shared collections, in name order.
std::vector<fs::path> CollectionFiles() {
    std::vector<fs::path> files;
    const fs::path folder = fs::path(KELMARIX_SHARED_DATA) / "pgn";
    if (!fs::exists(folder)) return files;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().extension() == ".pgn") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The games of the collections as the game file reader gives them to Phase III: rejected games and
// games from a set-up position, which Phase III does not replay, are left out.
std::vector<GameEntry> LoadGameEntries() {
    std::vector<GameEntry> games;
    for (const fs::path& file : CollectionFiles()) {
        TextLineReader lines;
        if (!lines.Open(file.string())) continue;
        GameReader reader(lines);
        while (!reader.AtEnd()) {
            GameEntry entry;
            reader.ReadOneGame(entry);
            if (entry.Rejected || entry.GameText.empty()) continue;
            const std::string_view text = entry.GameText;
            if (StartsFromSetUpPosition(text.substr(0, static_cast<std::size_t>(entry.MovesStart)))) continue;
            games.push_back(std::move(entry));
        }
    }
    return games;
}

// ReplayMoveText per game with the record of Phase III's game replay: options "TrmCarAnnNumBrdHsh",
// 60 plies, a 7000-byte work text and the per-ply hash and snapshot tables. The plies counted are
// those the replay reports for each game.
void BM_ReplayMoveTextPhaseThree(benchmark::State& state) {
    const std::vector<GameEntry> games = LoadGameEntries();
    if (games.empty()) {
        state.SkipWithError("no games: the shared game collections are missing");
        return;
    }
    ScriptedConsole console;
    ErrorReporter reporter;
    Board board(reporter);
    GameReplay replay(kMatchPlies);
    int64_t plies = 0;
    int64_t failed = 0;
    for (auto _ : state) {
        for (const GameEntry& game : games) {
            if (replay.Replay(board, game)) {
                const GamePositions positions = replay.Positions();
                plies += positions.plies;
                benchmark::DoNotOptimize(positions.hashes);
                benchmark::DoNotOptimize(positions.snapshots);
            } else {
                ++failed;
            }
        }
    }
    if (plies == 0) {
        state.SkipWithError("no game of the collections replayed");
        return;
    }
    state.counters["time_per_ply"] = TimePerPly(plies);
    state.counters["games"] = static_cast<double>(games.size());
    state.counters["games failed"] = static_cast<double>(failed) / static_cast<double>(state.iterations());
    state.counters["plies per pass"] = static_cast<double>(plies) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(plies);
}

// The SAN tokens of each game, read as the program reads them: the game file reader cuts the files
// into games and the move-text filter drops comments, variations, glyphs and move numbers. Rejected
// games and games from a set-up position are left out.
std::vector<std::vector<std::string>> LoadGames(std::size_t plyLimit) {
    std::vector<std::vector<std::string>> games;
    for (const GameEntry& entry : LoadGameEntries()) {
        if (entry.MovesLength == 0) continue;
        ReplayRec rec;
        rec.OptionText = "CarAnnNum";
        rec.MoveTextLength = entry.MovesLength;
        std::string filtered;
        const std::string_view text = entry.GameText;
        if (!FilterMoveText(text.substr(static_cast<std::size_t>(entry.MovesStart)), rec, filtered)) continue;
        std::vector<std::string> game;
        for (std::size_t at = 0; at < filtered.size() && game.size() < plyLimit;) {
            std::size_t end = filtered.find(' ', at);
            if (end == std::string::npos) end = filtered.size();
            game.push_back(filtered.substr(at, end - at));
            at = end + 1;
        }
        games.push_back(std::move(game));
    }
    return games;
}

void ReplayPlies(benchmark::State& state, std::size_t plyLimit) {
    const auto games = LoadGames(plyLimit);
    if (games.empty()) {
        state.SkipWithError("no games: the shared game collections are missing");
        return;
    }
    ScriptedConsole console;
    ErrorReporter reporter;
    Board board(reporter);
    BoardSnapshot snapshot;
    int64_t plies = 0;
    for (auto _ : state) {
        for (const auto& game : games) {
            board.ResetToStart();
            for (const std::string& token : game) {
                const SanResult r = PlaySanMove(board, token);
                if (!r.played) break;
                benchmark::DoNotOptimize(HashPosition(board));
                TakeSnapshot(board, true, snapshot);
                benchmark::DoNotOptimize(snapshot);
                ++plies;
            }
        }
    }
    state.counters["time_per_ply"] = TimePerPly(plies);
    state.counters["games"] = static_cast<double>(games.size());
    state.counters["plies per pass"] = static_cast<double>(plies) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(plies);
}

// The first 60 plies of every game, as Phase II and III replay them.
void BM_ReplaySixtyPlies(benchmark::State& state) {
    ReplayPlies(state, 60);
}
// Whole games, to the move history's 400 plies.
void BM_ReplayWholeGames(benchmark::State& state) {
    ReplayPlies(state, kMoveHistoryPlies);
}

// The two read-outs alone, on the position after 1. e4 (one marked square).
void BM_HashPosition(benchmark::State& state) {
    ScriptedConsole console;
    ErrorReporter reporter;
    Board board(reporter);
    PlaySanMove(board, "e4");
    for (auto _ : state) {
        benchmark::DoNotOptimize(board.Squares);
        benchmark::DoNotOptimize(HashPosition(board));
    }
}

void BM_TakeSnapshot(benchmark::State& state) {
    ScriptedConsole console;
    ErrorReporter reporter;
    Board board(reporter);
    PlaySanMove(board, "e4");
    BoardSnapshot snapshot;
    for (auto _ : state) {
        benchmark::DoNotOptimize(board.Squares);
        TakeSnapshot(board, true, snapshot);
        benchmark::DoNotOptimize(snapshot);
    }
}

BENCHMARK(BM_HashPosition);
BENCHMARK(BM_TakeSnapshot);
BENCHMARK(BM_ReplayMoveTextPhaseThree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaySixtyPlies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplayWholeGames)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
