// Fen.cpp
#include "chess/Fen.h"

#include <vector>

#include "chess/Attacks.h"

namespace kelmarix {
namespace {

// Splits at runs of spaces and tabs. The results are views into text, so they hold only as long as
// its characters do.
std::vector<std::string_view> Fields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        const std::size_t start = at;
        while (at < text.size() && text[at] != ' ' && text[at] != '\t') ++at;
        // Trailing blanks leave start equal to at, so no empty field is added.
        if (at > start) fields.push_back(text.substr(start, at - start));
    }
    return fields;
}

// Reads from rank 8 down, with file as the next square to fill and 9 meaning a full rank. On an
// error the squares placed so far stay on the board; SetUpFromFen clears them away.
std::optional<std::string> PlacePieces(Board& board, std::string_view placement) {
    static constexpr std::string_view kLetters = "PNBRQK";
    board.ClearSquares();
    int rank = 8, file = 1;
    int kings[2] = {0, 0};
    for (char c : placement) {
        if (c == '/') {
            if (file != 9) return "rank " + std::to_string(rank) + " does not hold 8 squares";
            if (--rank < 1) return std::string("more than 8 ranks");
            file = 1;
            continue;
        }
        if (c >= '1' && c <= '8') {
            // From file 5, '4' gives 9, a full rank; from file 6 it gives 10 and is refused.
            file += c - '0';
            if (file > 9) return "rank " + std::to_string(rank) + " holds more than 8 squares";
            continue;
        }
        const bool black = c >= 'a' && c <= 'z';
        const char upper = black ? static_cast<char>(c - 'a' + 'A') : c;
        // Characters outside a to z arrive here unchanged, so '0' and '9' are also refused as
        // unknown letters.
        const std::size_t kind = kLetters.find(upper);
        if (kind == std::string_view::npos) return std::string("unknown piece letter ") + c;
        if (file > 8) return "rank " + std::to_string(rank) + " holds more than 8 squares";
        // The order of kLetters follows the piece codes: 'N' is at index 1 and becomes 2, kKnight.
        const PieceCode piece = static_cast<PieceCode>(kind + 1);
        if (piece == kPawn && (rank == 1 || rank == 8))
            return std::string("a pawn on the first or last rank");
        if (piece == kKing) ++kings[black ? 1 : 0];
        board.Put(file, rank, Square{piece, black ? kBlack : kWhite, 0});
        ++file;
    }
    // The last rank has no slash after it, so its length is checked here. "8/8" stops at rank 7
    // and fails.
    if (rank != 1 || file != 9) return std::string("the placement does not hold 8 ranks of 8 squares");
    // KingAttacked treats a missing king as an internal fault, so this has to be refused before it
    // is called.
    if (kings[0] != 1 || kings[1] != 1) return std::string("not one king of each colour");
    return std::nullopt;
}

// Missing fields fall back to white to move, no castling and no en passant. Fields after the
// fourth are not read.
std::optional<std::string> SetUp(Board& board, std::string_view fen) {
    const std::vector<std::string_view> fields = Fields(fen);
    if (fields.empty()) return std::string("an empty position");
    if (auto error = PlacePieces(board, fields[0])) return error;

    const std::string_view side = fields.size() > 1 ? fields[1] : "w";
    if (side != "w" && side != "b") return "side to move " + std::string(side) + " is neither w nor b";
    // The side to move follows from whether PlyCount is even or odd, so 1 stands for black to move
    // with no move recorded.
    board.PlyCount = side == "w" ? 0 : 1;

    const std::string_view rights = fields.size() > 2 ? fields[2] : "-";
    bool has[4] = {false, false, false, false};  // K Q k q
    if (rights != "-") {
        for (char c : rights) {
            const std::size_t k = std::string_view("KQkq").find(c);
            if (k == std::string_view::npos) return "castling rights " + std::string(rights) + " not read";
            has[k] = true;
        }
    }
    // A right counts only if king and rook stand on their home squares; otherwise it is dropped
    // without an error.
    for (int side = 0; side < 2; ++side) {
        CastlingFlags& flags = board.Castling[side];
        flags = CastlingFlags{};
        const int rank = side == 0 ? 1 : 8;
        const Colour colour = side == 0 ? kWhite : kBlack;
        const bool kingHome = board.At(5, rank) == Square{kKing, colour, 0};
        const bool king = has[2 * side] && kingHome && board.At(8, rank) == Square{kRook, colour, 0};
        const bool queen = has[2 * side + 1] && kingHome && board.At(1, rank) == Square{kRook, colour, 0};
        // With one right left the king must count as unmoved, and the rook flag alone rules out
        // the other side.
        if (!king && !queen) flags.KingMoved = 1;
        if (!king) flags.KingRookMoved = 1;
        if (!queen) flags.QueenRookMoved = 1;
    }

    const std::string_view passant = fields.size() > 3 ? fields[3] : "-";
    if (passant != "-") {
        if (passant.size() != 2 || passant[0] < 'a' || passant[0] > 'h') {
            return "en passant square " + std::string(passant) + " not read";
        }
        const int file = passant[0] - 'a' + 1;
        // A character that is no digit gives a number other than 3 or 6, so the rank test below
        // refuses it.
        const int rank = passant[1] - '0';
        // The square passed over lies behind the pawn of the side that just moved.
        const Colour mover = side == "w" ? kBlack : kWhite;
        // For "e3" with black to move, the mover is white, the expected rank is 3 and the pawn
        // must stand on e4.
        const int expected = mover == kWhite ? 3 : 6;
        if (rank != expected) return "en passant square " + std::string(passant) + " not on the right rank";
        const int pawnRank = mover == kWhite ? 4 : 5;
        if (board.At(file, pawnRank) != Square{kPawn, mover, 0} || board.PieceAt(file, rank) != kNoPiece) {
            return "no pawn passed over the en passant square " + std::string(passant);
        }
        // The mark carries the mover's colour on an empty square, the one marked form that Regular
        // accepts.
        board.Put(file, rank, Square{kNoPiece, mover, 1});
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> SetUpFromFen(Board& board, std::string_view fen) {
    board.ResetToStart();
    std::optional<std::string> error = SetUp(board, fen);
    // The squares were written without touching the cache, so KingAttacked must start with no
    // remembered king square.
    board.KingCache = {};
    // A king that could be taken at once is no position of a game: its capture would leave no king.
    if (!error && KingAttacked(board, board.PlyCount % 2 == 0 ? kBlack : kWhite)) {
        error = "the side not to move is in check";
    }
    // KingAttacked may have filled the cache, so it is emptied again.
    board.KingCache = {};
    // After any failure the caller finds the initial position, not a half-built one.
    if (error) board.ResetToStart();
    return error;
}

}  // namespace kelmarix
