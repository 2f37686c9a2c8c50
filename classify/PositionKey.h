// PositionKey.h
// The exact identity of a position for matching by position: the placement of every piece, the side
// to move, the castling rights and the en passant square, the last only when a capture there is
// legal (a double step that no pawn can take, or only by exposing its king, leaves the same position
// as any other move). Two positions have equal keys exactly when they are the same position in this
// sense, whatever moves led to them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "chess/Board.h"

namespace kelmarix {

struct PositionKey {
    // The placement as four sets of squares (bit s for square s, a1 = 0): the squares whose piece
    // code has bit 0, 1 or 2 set, and the squares of black pieces. Four bits a square, a piece code
    // and a colour each, so that the sets stand for the placement exactly.
    std::array<uint64_t, 4> placement{};
    // Bit 0: black to move; bits 1-4: castling rights K, Q, k, q; bits 5-8: en passant file (1-8).
    uint16_t state = 0;
    // Word by word, without a call: the matcher compares a key at every listed position it meets.
    bool operator==(const PositionKey& other) const {
        return ((placement[0] ^ other.placement[0]) | (placement[1] ^ other.placement[1]) |
                (placement[2] ^ other.placement[2]) | (placement[3] ^ other.placement[3]) |
                static_cast<uint64_t>(state ^ other.state)) == 0;
    }
};

struct PositionKeyHash {
    uint64_t operator()(const PositionKey& key) const {
        // Each word multiplied apart (the products do not wait for each other), then mixed.
        uint64_t h = (key.placement[0] * 0x9E3779B97F4A7C15ull) ^ (key.placement[1] * 0xC2B2AE3D27D4EB4Full) ^
                     (key.placement[2] * 0x165667B19E3779F9ull) ^ (key.placement[3] * 0xD6E8FEB86659FD93ull) ^
                     key.state;
        h ^= h >> 32;
        h *= 0xFF51AFD7ED558CCDull;
        return h ^ (h >> 29);
    }
};

// The key of the board's position. The board is only read; a legal en passant capture is tried on
// its squares and taken back, so its caches may be refreshed. On a Regular board the placement is
// read from the sets of squares that the board keeps up to date with each move; otherwise the
// squares are walked, as KeyOfPositionByScan does.
PositionKey KeyOfPosition(Board& board);
// The same key from a walk over the 64 squares, for any board.
PositionKey KeyOfPositionByScan(Board& board);

// The castling rights of the key ("KQkq", "-") and its en passant file ('a'..'h', or 0).
std::array<bool, 4> CastlingRightsOf(const PositionKey& key);
char PassantFileOf(const PositionKey& key);

}  // namespace kelmarix
