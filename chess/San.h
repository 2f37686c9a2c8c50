// San.h
// Playing move tokens in standard algebraic notation, leniently: a token is read strictly first; when
// that fails it is rewritten according to the MoveError and played again, and coordinate, long piece
// and short pawn-capture spellings are converted. Mate is written "++" internally.
#pragma once

#include <cstdint>
#include <string_view>

#include "chess/Board.h"
#include "chess/MoveToken.h"

namespace kelmarix {

// Rewrites chain (Qxf7# to Qxf7 to Qxf7+ to Qxf7++); each removes its own cause, so a chain ends in a
// few steps. The bound only guards against a token that keeps failing in a loop.
inline constexpr int kMaxRepairChain = 16;

struct SanResult {
    bool played = false;   // the move was made on the board
    uint16_t code = 0;     // MoveError of the strict attempt (0 when it played at once)
    int16_t plyCount = 0;  // the board's PlyCount afterwards
};

// Plays one token (cut to 8 characters) on the board. On failure the position is unchanged.
SanResult PlaySanMove(Board& board, std::string_view token);

// Reads the token into board.Move (clearing it first); false with ErrorCode set when unreadable.
bool ParseMoveToken(Board& board, const MoveToken& token);

struct RepairResult {
    bool played = false;
    MoveToken token;  // the rewritten token that played
};

// Rewrites the token according to code (1, 12, 14, 15, 19, 25) and replays it, chaining rewrites.
RepairResult RepairToken(Board& board, uint16_t code, const MoveToken& token);
// For code 15: tries the token with each of the two candidates' disambiguators.
RepairResult ResolveAmbiguity(Board& board, const MoveToken& token);
// Coordinate, long piece and short pawn-capture spellings, converted to SAN and played.
bool ConvertAltNotation(Board& board, const MoveToken& token);
// Plays a token once and, on failure, repairs it once by its code.
bool TryToken(Board& board, const MoveToken& token);

struct MoveNumber {
    int16_t number = 0;
    Colour side = kNoColour;
};

namespace reference {

// PlaySanMove with the move finder of reference::ResolveOrigin and reference::ExecuteMove.
SanResult PlaySanMove(Board& board, std::string_view token);

}  // namespace reference

// Ply n is move (n + 1) div 2, white's on odd plies.
MoveNumber PlyToMoveNumber(int16_t ply);

}  // namespace kelmarix
