// chess_bench.cpp
// PlaySanMove, HashPosition and TakeSnapshot per ply over the plies of the real game collections,
// as the move-text replay runs them. Reports nanoseconds per ply.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chess/Board.h"
#include "chess/PositionHash.h"
#include "chess/San.h"
#include "console/ErrorReporter.h"
#include "console/ScriptedConsole.h"

namespace {

namespace fs = std::filesystem;
using namespace kelmarix;

// The SAN tokens of each game: tags, comments, variations, NAGs, move numbers and results dropped.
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
        std::ifstream in(file, std::ios::binary);
        std::string line, token;
        std::vector<std::string> game;
        bool setUp = false, inMoves = false;
        int brace = 0, paren = 0;
        auto finish = [&] {
            if (!game.empty() && !setUp) games.push_back(game);
            game.clear();
            setUp = inMoves = false;
        };
        auto flush = [&] {
            std::size_t start = token.find_first_not_of("0123456789");
            if (start != std::string::npos && start > 0 && token[start] == '.') {
                start = token.find_first_not_of('.', start);
                token.erase(0, start == std::string::npos ? token.size() : start);
            }
            const bool result = token == "1-0" || token == "0-1" || token == "1/2-1/2" || token == "*";
            if (!token.empty() && token[0] != '$' && !result && game.size() < plyLimit) {
                game.push_back(token);
                inMoves = true;
            }
            token.clear();
        };
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (brace == 0 && !line.empty() && line[0] == '[') {
                if (inMoves) finish();
                if (line.rfind("[FEN ", 0) == 0) setUp = true;
                continue;
            }
            for (char c : line) {
                if (brace > 0) {
                    brace -= c == '}';
                } else if (c == '{') {
                    flush();
                    ++brace;
                } else if (c == ';') {
                    break;
                } else if (c == '(' || c == ')') {
                    flush();
                    paren += c == '(' ? 1 : (paren > 0 ? -1 : 0);
                } else if (c == ' ' || c == '\t') {
                    flush();
                } else if (paren == 0) {
                    token += c;
                }
            }
            flush();
        }
        finish();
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
