// MoveError.h
// The reasons a move token cannot be played. The code is kept in the MoveRecord's ErrorCode; 0 means
// none. Codes 9, 10 and 11 are never produced.
#pragma once

#include <cstdint>

namespace kelmarix {

enum MoveError : uint8_t {
    kMoveOk = 0,
    kUnreadable = 1,               // the token cannot be read as a move
    kPushOntoPiece = 2,            // a pawn push onto an occupied square
    kBlocked = 3,                  // pawn push blocked, or sliding pieces all behind other pieces
    kBadDoubleStep = 4,            // a double step not from the pawn's second rank
    kNoPawnOnOrigin = 5,           // no pawn of the side on the origin square
    kOffBoard = 6,                 // a square off the board, or a disambiguation matching no candidate
    kNothingToCapture = 7,         // a capture mark but nothing to capture
    kOwnPieceOnTarget = 8,         // the target holds a piece of the side to move
    kCaptureMarkMissing = 12,      // an enemy piece on the target but no capture mark
    kNoPieceReaches = 13,          // no piece of the kind reaches the target; pawn files not adjacent
    kNeedlessDisambiguation = 14,  // disambiguation with only one candidate; any on a king move
    kAmbiguous = 15,               // two or more candidates and no disambiguation
    kPromotionMissing = 16,        // a pawn reaches the last rank without a promotion piece
    kPromotionTooEarly = 17,       // a promotion piece on a pawn move short of the last rank
    kOwnKingAttacked = 18,         // the mover's king is attacked after the move; castling in check
    kCheckNotMarked = 19,          // the move gives check but has no check mark
    kCheckMarkWithoutCheck = 20,   // a check mark but no check
    kPromotionNotPawn = 21,        // a promotion piece on a move that is not a pawn move
    kCastlingThroughPiece = 22,    // castling across an occupied square
    kCastlingThroughCheck = 23,    // castling across or into an attacked square
    kCastlingNotAllowed = 24,      // castling no longer allowed
    kMateNotMarked = 25,           // the move mates but has no mate mark
    kMateMarkWithoutMate = 26,     // a mate mark but no mate
    kDisambiguationShared = 27,    // the written file or rank is shared by two candidates
};

}  // namespace kelmarix
