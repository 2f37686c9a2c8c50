// move_text_fuzz.cpp
// The move-text filter with replay: the input is a move text, filtered and replayed with the options
// of Phase III ("TrmCarAnnNumBrdHsh"), first as Phase III does (60 plies into the per-ply tables,
// through its 7000-byte work buffer), then to its last token with only the final position kept, so
// that long token streams reach far into the board's move history.
#include <array>
#include <cstdint>
#include <vector>

#include "base/ErrorReporter.h"
#include "chess/Board.h"
#include "fuzz/FuzzSupport.h"
#include "pgn/MoveText.h"

namespace kelmarix::fuzz {
namespace {

constexpr int kPlies = 60;
constexpr uint16_t kWorkCapacity = 7000;
constexpr std::string_view kOptions = "TrmCarAnnNumBrdHsh";

void ReplayAsPhaseThree(Board& board, std::string_view text) {
    std::vector<char> work(kWorkCapacity);
    std::array<PositionHash, kPlies + 1> hashes{};
    std::array<BoardSnapshot, kPlies> snapshots{};
    ReplayRec rec;
    rec.OptionText = std::string(kOptions);
    rec.PlyLimit = kPlies;
    rec.WorkText = work.data();
    rec.WorkCapacity = kWorkCapacity;
    rec.HashTable = hashes.data();
    rec.SnapshotTable = snapshots.data();
    ReplayMoveText(board, text, rec);
    AbortOnFault(rec.InternalFault);
}

void ReplayWhole(Board& board, std::string_view text) {
    ReplayRec rec;
    rec.OptionText = std::string(kOptions);
    rec.PlyLimit = INT16_MAX;
    ReplayMoveText(board, text, rec);
    AbortOnFault(rec.InternalFault);
}

}  // namespace
}  // namespace kelmarix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace kelmarix;
    const std::string_view text = fuzz::AsText(data, size);
    fuzz::SilentConsole console;
    ErrorReporter reporter;
    Board board(reporter);
    fuzz::RunStep(console, [&] { fuzz::ReplayAsPhaseThree(board, text); });
    fuzz::RunStep(console, [&] { fuzz::ReplayWhole(board, text); });
    return 0;
}
