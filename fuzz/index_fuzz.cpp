// index_fuzz.cpp
// The index loading of Phase III: the input is a pair of index files, loaded as Phase III loads them,
// and a few fixed games are then matched against the index, with the Hash option when asked for.
// The input layout is that of IndexInput.h; the program index_seeds packs real index pairs in it.
#include <array>
#include <cstdlib>
#include <string_view>

#include "base/ErrorReporter.h"
#include "chess/Board.h"
#include "classify/GameReplay.h"
#include "classify/LineIndex.h"
#include "classify/Matcher.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/IndexInput.h"
#include "index/IndexFilePair.h"

namespace kelmarix::fuzz {
namespace {

// Games that follow well-known lines for a while and then leave them, and one that repeats positions.
constexpr std::array<std::string_view, 4> kGames = {
    "1.e4 e5 2.Nf3 Nc6 3.Bb5 Nf6 4.O-O Nxe4 5.d4 Nd6 6.Bxc6 dxc6 7.dxe5 Nf5 8.Qxd8+ Kxd8 1/2-1/2",
    "1.e4 c6 2.d4 d5 3.e5 Bf5 4.Nc3 e6 5.g4 Bg6 6.Nge2 c5 7.h4 h5 1-0",
    "1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5 4.b4 Bxb4 5.c3 Ba5 6.d4 exd4 7.O-O d3 8.Qb3 Qf6 1-0",
    "1.Nf3 Nf6 2.Ng1 Ng8 3.Nf3 Nf6 4.Ng1 Ng8 5.d4 d5 *",
};

void MatchGames(const LineIndex& index, int plyLimit) {
    ErrorReporter reporter;
    Board board(reporter);
    Matcher matcher(index);
    GameReplay replay(plyLimit);
    for (const std::string_view moves : kGames) {
        GameEntry game;
        game.GameText = std::string(moves);
        if (!replay.Replay(board, game)) std::abort();  // the fixed games are legal
        MatchResult result;
        matcher.MatchGame(replay.Positions(), result);
    }
}

}  // namespace
}  // namespace kelmarix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace kelmarix;
    fuzz::EnterWorkFolder();
    const fuzz::IndexInput input = fuzz::SplitIndexInput(fuzz::AsText(data, size));
    fuzz::WriteInputFile(kIndexTextFile, input.lineTexts);
    fuzz::WriteInputFile(kIndexRecordFile, input.records);

    fuzz::SilentConsole console;
    fuzz::RunStep(console, [&] {
        LineIndex index;
        const int plyLimit = PrepareLineIndex(index, ReadIndexFilePair(console, ""));
        fuzz::AbortOnFault(index.Positions.fault);
        if (input.hashOption) BuildCondensedTable(index);
        fuzz::MatchGames(index, plyLimit);
    });
    return 0;
}
