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
    // Four bits a square, a1 first: the piece code, plus 8 for black.
    std::array<uint64_t, 4> placement{};
    // Bit 0: black to move; bits 1-4: castling rights K, Q, k, q; bits 5-8: en passant file (1-8).
    uint16_t state = 0;
    bool operator==(const PositionKey&) const = default;
};

struct PositionKeyHash {
    std::size_t operator()(const PositionKey& key) const {
        uint64_t h = 0x9E3779B97F4A7C15ull ^ key.state;
        for (uint64_t word : key.placement) {
            h ^= word + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
            h *= 0xFF51AFD7ED558CCDull;
        }
        return static_cast<std::size_t>(h ^ (h >> 33));
    }
};

// The key of the board's position. The board is only read; a legal en passant capture is tried on
// its squares and taken back, so its caches may be refreshed.
PositionKey KeyOfPosition(Board& board);

// The castling rights of the key ("KQkq", "-") and its en passant file ('a'..'h', or 0).
std::array<bool, 4> CastlingRightsOf(const PositionKey& key);
char PassantFileOf(const PositionKey& key);

}  // namespace kelmarix
