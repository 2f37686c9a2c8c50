// chess_bench.cpp
// PlaySanMove, HashPosition and TakeSnapshot per ply over the plies of the real game collections,
// as the move-text replay runs them. Reports nanoseconds per ply.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "chess/Board.h"
#include "chess/PositionHash.h"
#include "chess/San.h"
#include "console/ErrorReporter.h"
#include "console/FileSystem.h"
#include "console/ScriptedConsole.h"
#include "pgn/GameFile.h"
#include "pgn/MoveText.h"

namespace {

namespace fs = std::filesystem;
using namespace kelmarix;

// The SAN tokens of each game, read as the program reads them: the game file reader cuts the files
// into games and the move-text filter drops comments, variations, glyphs and move numbers. Rejected
// games and games from a set-up position are left out.
std::vector<std::vector<std::string>> LoadGames(std::size_t plyLimit) {
    std::vector<std::vector<std::string>> games;
    const fs::path folder = fs::path(KELMARIX_SHARED_DATA) / "pgn";
    if (!fs::exists(folder)) return games;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().extension() == ".pgn") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        TextLineReader lines;
        if (!lines.Open(file.string())) continue;
        GameReader reader(lines);
        while (!reader.AtEnd()) {
            GameEntry entry;
            reader.ReadOneGame(entry);
            if (entry.Rejected || entry.GameText.empty() || entry.MovesLength == 0) continue;
            const std::string_view text = entry.GameText;
            if (text.substr(0, entry.MovesStart).find("[FEN ") != std::string_view::npos) continue;
            ReplayRec rec;
            rec.OptionText = "CarAnnNum";
            rec.MoveTextLength = entry.MovesLength;
            std::string filtered;
            if (!FilterMoveText(text.substr(static_cast<std::size_t>(entry.MovesStart)), rec, filtered))
                continue;
            std::vector<std::string> game;
            for (std::size_t at = 0; at < filtered.size() && game.size() < plyLimit;) {
                std::size_t end = filtered.find(' ', at);
                if (end == std::string::npos) end = filtered.size();
                game.push_back(filtered.substr(at, end - at));
                at = end + 1;
            }
            games.push_back(std::move(game));
        }
    }
    return games;
}

void ReplayPlies(benchmark::State& state, std::size_t plyLimit) {
    const auto games = LoadGames(plyLimit);
    if (games.empty()) {
        state.SkipWithError("no shared data");
        return;
    }
    ScriptedConsole console;
    ErrorReporter reporter(console);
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
    state.counters["ns_per_ply"] = benchmark::Counter(
        static_cast<double>(plies), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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
    ErrorReporter reporter(console);
    Board board(reporter);
    PlaySanMove(board, "e4");
    for (auto _ : state) {
        benchmark::DoNotOptimize(board.Squares);
        benchmark::DoNotOptimize(HashPosition(board));
    }
}

void BM_TakeSnapshot(benchmark::State& state) {
    ScriptedConsole console;
    ErrorReporter reporter(console);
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
BENCHMARK(BM_ReplaySixtyPlies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplayWholeGames)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
