// ChessTestSupport.h
// A board with its reporter for tests, plus helpers to play move lists and to set up or
// describe placements in the usual piece-placement notation (rank 8 first, "/" between ranks).
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/ErrorReporter.h"
#include "chess/Board.h"
#include "chess/PositionHash.h"
#include "chess/San.h"

namespace kelmarix::testing {

struct ChessBench {
    ErrorReporter reporter;
    Board board{reporter};
};

// Plays blank-separated tokens; returns "" when all played, else "token (code n)" of the first refusal.
inline std::string PlayMoves(Board& board, std::string_view moves) {
    std::istringstream in{std::string(moves)};
    std::string token;
    while (in >> token) {
        const SanResult r = PlaySanMove(board, token);
        if (!r.played) return token + " (code " + std::to_string(r.code) + ")";
    }
    return "";
}

inline char PieceLetter(PieceCode piece, Colour colour) {
    static constexpr char kLetters[] = ".PNBRQK";
    const char c = piece <= kKing ? kLetters[piece] : '?';
    return colour == kBlack ? static_cast<char>(c - 'A' + 'a') : c;
}

// The placement of a square array (marks ignored): "rnbqkbnr/pppppppp/8/...".
inline std::string Placement(const SquareArray& squares) {
    std::string out;
    for (int rank = 8; rank >= 1; --rank) {
        int empty = 0;
        for (int file = 1; file <= 8; ++file) {
            const int o = SquareOffset(file, rank);
            if (squares[o] == kNoPiece) {
                ++empty;
                continue;
            }
            if (empty) out += std::to_string(empty);
            empty = 0;
            out += PieceLetter(squares[o], squares[o + 1]);
        }
        if (empty) out += std::to_string(empty);
        if (rank > 1) out += '/';
    }
    return out;
}

// Fills the square array from a placement; no marks, castling flags left as they are.
inline void SetPlacement(Board& board, std::string_view placement) {
    board.ClearSquares();
    int rank = 8, file = 1;
    for (char c : placement) {
        if (c == '/') {
            --rank;
            file = 1;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
        } else {
            const Colour colour = (c >= 'a' && c <= 'z') ? kBlack : kWhite;
            const char upper = colour == kBlack ? static_cast<char>(c - 'a' + 'A') : c;
            const std::string_view letters = ".PNBRQK";
            board.Put(file, rank, Square{static_cast<PieceCode>(letters.find(upper)), colour, 0});
            ++file;
        }
    }
}

}  // namespace kelmarix::testing
