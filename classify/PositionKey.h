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
    bool operator==(const PositionKey&) const = default;
};

struct PositionKeyHash {
    uint64_t operator()(const PositionKey& key) const {
        uint64_t h = 0x9E3779B97F4A7C15ull ^ key.state;
        for (uint64_t word : key.placement) {
            h ^= word + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
            h *= 0xFF51AFD7ED558CCDull;
        }
        return h ^ (h >> 33);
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
