// GameReplay.cpp
#include "classify/GameReplay.h"

namespace kelmarix {

// Replays a game's moves through one of two records that write to the same hash and snapshot
// tables. Texts that fit the work buffer use rec_, longer ones longRec_, and last_ points to the
// record used, so results and errors are those of the latest replay. The next replay reuses the
// tables, so read Positions before it.
GameReplay::GameReplay(int plyLimit) : workText_(kGameWorkCapacity) {
    rec_.PlyLimit = static_cast<int16_t>(plyLimit);
    rec_.OptionText = "TrmCarAnnNumBrdHsh";
    rec_.WorkText = workText_.data();
    rec_.WorkCapacity = kGameWorkCapacity;
    rec_.HashTable = hashes_.data();
    rec_.SnapshotTable = snapshots_.data();
    rec_.KeepFilteredText = false;

    longRec_.PlyLimit = static_cast<int16_t>(plyLimit);
    longRec_.Car = longRec_.Ann = longRec_.Num = longRec_.Brd = longRec_.Hsh = 1;
    longRec_.HashTable = hashes_.data();
    longRec_.SnapshotTable = snapshots_.data();
}

bool GameReplay::Replay(Board& board, std::string_view gameText, std::size_t movesStart,
                        std::size_t movesLength, bool unnumbered) {
    const std::string_view moves = gameText.substr(movesStart);
    rec_.Unnumbered = longRec_.Unnumbered = unnumbered;
    if (gameText.size() < kGameWorkCapacity) return ReplayInBuffer(board, moves, movesLength);
    // Too long for the buffer: the move text is cut before its terminator here, or without a known
    // length the terminator is cut by the filter's Trm step.
    last_ = &longRec_;
    longRec_.Trm = movesLength == 0 ? 1 : 0;
    longRec_.MoveTextLength = 0;
    return ReplayMoveText(board, movesLength > 0 ? moves.substr(0, movesLength) : moves, longRec_);
}

bool GameReplay::Replay(Board& board, const GameEntry& game) {
    rec_.Unnumbered = false;
    const std::string_view moves =
        std::string_view(game.GameText).substr(static_cast<std::size_t>(game.MovesStart));
    return ReplayInBuffer(board, moves, static_cast<std::size_t>(game.MovesLength));
}

bool GameReplay::ReplayInBuffer(Board& board, std::string_view moves, std::size_t movesLength) {
    // Set before the replay, so that a failure is also reported from this record.
    last_ = &rec_;
    rec_.MoveTextLength = static_cast<int16_t>(movesLength);
    return ReplayMoveText(board, moves, rec_);
}

GamePositions GameReplay::Positions() const {
    // Hands out pointers into this object's tables, not copies, so they must not outlive it.
    return {last_->PliesPlayed, hashes_.data(), snapshots_.data()};
}

const std::string& GameReplay::ErrorText() const {
    return last_->ErrorText;
}

}  // namespace kelmarix
