// position_fuzz.cpp
// Matching by position and the look-up's readers: the input's first line is a FEN record set up on
// the board (and looked up), the rest a move text filtered, played from that position and matched
// against a small list by position; the whole input is also read as a code list and as an opening
// name. Nothing may end the run: none of these routes ends the program. The position key read from the
// board's sets is compared with the key of the walk over its squares, at the start and at the end.
#include <cstdlib>
#include <string>
#include <vector>

#include "base/ErrorReporter.h"
#include "chess/Fen.h"
#include "classify/CodeSelection.h"
#include "classify/OpeningName.h"
#include "classify/PositionIndex.h"
#include "fuzz/FuzzSupport.h"

namespace kelmarix::fuzz {
namespace {

const PositionIndex& SmallList() {
    static const PositionIndex index({{"C20", "Open Game", {"e4", "e5"}},
                                      {"C44", "King's Knight", {"e4", "e5", "Nf3", "Nc6"}},
                                      {"B01", "Scandinavian", {"e4", "d5", "exd5", "Qxd5"}},
                                      {"A00", "Start again", {"Nf3", "Nf6", "Ng1", "Ng8"}}});
    return index;
}

}  // namespace
}  // namespace kelmarix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace kelmarix;
    const std::string_view text = fuzz::AsText(data, size);
    const std::size_t newline = text.find('\n');
    const std::string_view fen = text.substr(0, newline);
    const std::string_view moves =
        newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);

    fuzz::SilentConsole console;
    fuzz::RunStep(console, [&] {
        const PositionIndex& index = fuzz::SmallList();
        ErrorReporter reporter;
        Board board(reporter);
        if (SetUpFromFen(board, fen)) return;  // refused: the board is the initial position again
        // The key read from the board's sets must be the key of the walk over its squares.
        if (!(KeyOfPosition(board) == KeyOfPositionByScan(board))) std::abort();
        std::vector<std::string> tokens;
        std::string error;
        if (!MoveTokensOf(moves, 0, tokens, error)) tokens.clear();
        MatchByPosition(board, index, tokens, kDefaultPositionPlies);
        if (!(KeyOfPosition(board) == KeyOfPositionByScan(board))) std::abort();
    });
    std::string error;
    if (const std::optional<CodeSelection> selection = CodeSelection::Parse(text, error)) {
        selection->Contains(fen);
    }
    SplitOpeningName(text);
    return 0;
}
