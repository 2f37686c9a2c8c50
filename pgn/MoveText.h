// MoveText.h
// The move-text filter and replay. ReplayMoveText cleans a piece of move text according to a set of
// option letters, splits it into SAN tokens, plays them on the board from the initial position and
// records the position after each ply. One ReplayRec is set up per phase and reused for every call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/Fault.h"
#include "chess/Board.h"
#include "chess/PositionHash.h"

namespace kelmarix {

inline constexpr std::size_t kMaxOptionText = 31;  // characters of ReplayRec::OptionText

// The filter's work record. Fields keep the order of the record.
struct ReplayRec {
    // Option letters ("Trm", "Car", "Ann", "Num", "Brd", "Hsh" in any order). Parsed on the first
    // call, then emptied; the flags below keep the result.
    std::string OptionText;
    // The replay stops after this many plies; the output arrays hold at least this many elements.
    int16_t PlyLimit = 0;
    // Non-zero means set. Hsh stands before Brd here.
    uint8_t Trm = 0;
    uint8_t Car = 0;
    uint8_t Ann = 0;
    uint8_t Num = 0;
    uint8_t Hsh = 0;
    uint8_t Brd = 0;
    // Set by its caller alone, never by OptionText: the text begins with a move rather than with the
    // number of move 1 ("d4 Nf6 c4"). Num then blanks no first character and reads the text as if a
    // blank stood before it, so that a leading move number still goes and a leading move stays.
    bool Unnumbered = false;
    // When above zero, the text is cut to this many characters first and the Trm step is skipped.
    int16_t MoveTextLength = 0;
    // Out: plies replayed by the last successful call.
    int16_t PliesPlayed = 0;
    // Out: final hash (Hsh without HashTable) and final snapshot (Brd without SnapshotTable).
    PositionHash FinalHash = 0;
    BoardSnapshot FinalSnapshot{};
    // Caller-owned per-ply outputs, element k receiving the position after ply k + 1; may be null.
    PositionHash* HashTable = nullptr;
    BoardSnapshot* SnapshotTable = nullptr;
    // Out: the reason for a failure, at most 255 characters.
    std::string ErrorText;
    // The caller's text buffer of WorkCapacity bytes (the filtered text ends at a zero byte), or null.
    // With no text-changing option it must be null: the text is then read in place.
    char* WorkText = nullptr;
    uint16_t WorkCapacity = 0;
    // Whether the caller reads the filtered text in WorkText after the call. When it does not, and
    // move numbers are removed, the text is filtered only as far as the replay reads it and the
    // buffer is left as it was; the replay's results are the same.
    bool KeepFilteredText = true;
    // Out: an internal fault of the last call (a WorkText given with no text-changing option, or a
    // fault of the chess core), which then returned false; empty otherwise.
    Fault InternalFault;
};

// The text-changing steps of ReplayMoveText alone (the cut or Trm, Car, Ann, Num, as the options and
// MoveTextLength say) on a copy of text: filtered receives the move tokens, one blank between two.
// False with ErrorText "No moves" (and filtered empty) when Trm finds no terminator to cut.
bool FilterMoveText(std::string_view text, ReplayRec& rec, std::string& filtered);

// FilterMoveText cut to its first tokenLimit tokens (at least one): filtered receives the first
// tokenLimit blank-separated tokens of the text FilterMoveText makes of text, one blank between two,
// and the result is FilterMoveText's. With move numbers removed (Num) the text is filtered only as far
// as those tokens reach, so that the comments of a long game beyond them are never read.
bool FilterMoveTextPrefix(std::string_view text, ReplayRec& rec, int tokenLimit, std::string& filtered);

// Filters and replays text (which ends at its first zero byte, or at its end). True when every
// token up to the end of the text, or up to PlyLimit plies, was played; false with ErrorText set
// ("No moves", "Bad move: (...)") otherwise, or false with InternalFault set: "pgmr err 7325" for a
// WorkText given with no text-changing option, or the line of a fault of the chess core.
bool ReplayMoveText(Board& board, std::string_view text, ReplayRec& rec);

namespace reference {

// ReplayMoveText with the whole text filtered before the replay and the moves played and read out by
// the reference chess core (reference::PlaySanMove, HashPosition, TakeSnapshot): the same results.
bool ReplayMoveText(Board& board, std::string_view text, ReplayRec& rec);

// FilterMoveTextPrefix by the whole text's FilterMoveText, cut to its first tokenLimit tokens after.
bool FilterMoveTextPrefix(std::string_view text, ReplayRec& rec, int tokenLimit, std::string& filtered);

}  // namespace reference

}  // namespace kelmarix
