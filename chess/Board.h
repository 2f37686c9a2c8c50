// Board.h
// The one chess position that lines and games are replayed on: 64 squares of 3 bytes (piece, colour,
// passant mark), rank 1 first and file a first within a rank, plus the castling flags, the move being
// played and the history of the moves made since the last ResetToStart. The side to move is never
// stored: white when PlyCount is even, black when it is odd. Beside the square array the Board keeps
// the same position as sets of squares (PieceSets), the set of marked squares and the position hash;
// every write of a square goes through Put, ClearSquares, RestoreSquares or ResetToStart, which keep
// them in step.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/ErrorReporter.h"
#include "chess/HashWeights.h"
#include "chess/MoveToken.h"
#include "chess/PieceSets.h"

namespace kelmarix {

using PieceCode = uint8_t;
inline constexpr PieceCode kNoPiece = 0;
inline constexpr PieceCode kPawn = 1;
inline constexpr PieceCode kKnight = 2;
inline constexpr PieceCode kBishop = 3;
inline constexpr PieceCode kRook = 4;
inline constexpr PieceCode kQueen = 5;
inline constexpr PieceCode kKing = 6;
inline constexpr PieceCode kCastlingMove = 7;  // only in MoveRecord::Piece, never on a square

using Colour = uint8_t;
inline constexpr Colour kNoColour = 0;
inline constexpr Colour kWhite = 1;
inline constexpr Colour kBlack = 2;

constexpr Colour Opponent(Colour c) {
    return c == kWhite ? kBlack : kWhite;
}

inline constexpr int kBytesPerSquare = 3;
inline constexpr int kSquareArraySize = 192;
inline constexpr int kMoveHistoryPlies = 400;
inline constexpr int kCandidateCapacity = 10;
inline constexpr int kAttackerCapacity = 16;

using SquareArray = std::array<uint8_t, kSquareArraySize>;

// Byte offset of the Square of (file, rank), both 1..8.
constexpr int SquareOffset(int file, int rank) {
    return 24 * (rank - 1) + 3 * (file - 1);
}
constexpr bool OnBoard(int file, int rank) {
    return file >= 1 && file <= 8 && rank >= 1 && rank <= 8;
}

struct Square {
    PieceCode piece = kNoPiece;
    Colour colour = kNoColour;
    uint8_t passantMark = 0;
    bool operator==(const Square&) const = default;
};

struct CastlingFlags {
    uint8_t Castled = 0;
    uint8_t KingMoved = 0;
    uint8_t QueenRookMoved = 0;  // a rook left a1 / a8 before castling
    uint8_t KingRookMoved = 0;   // a rook left h1 / h8 before castling
};

// The move being played: filled by ParseMoveToken, completed by ResolveOrigin and ExecuteMove.
struct MoveRecord {
    int16_t FromFile = 0;
    int16_t FromRank = 0;
    int16_t ToFile = 0;
    int16_t ToRank = 0;
    uint8_t ErrorCode = 0;  // a MoveError
    Colour Side = kNoColour;
    PieceCode Piece = kNoPiece;  // kCastlingMove for castling
    uint8_t PassantCapture = 0;  // 10 * rank + file of a pawn taken en passant
    PieceCode Promotion = kNoPiece;
    uint8_t Disambiguation = 0;  // 0 none, 1 rank written, 2 file written
    uint8_t CastlingSide = 0;    // 0 none, 1 king side, 2 queen side
    uint8_t Capture = 0;
    uint8_t ErrorFlag = 0;
    uint8_t Check = 0;
    uint8_t Mate = 0;
    std::array<char, 3> Marks{' ', ' ', ' '};
};

struct FileRank {
    int16_t file = 0;
    int16_t rank = 0;
    bool operator==(const FileRank&) const = default;
};

struct AttackerEntry {
    PieceCode piece = kNoPiece;
    int16_t file = 0;
    int16_t rank = 0;
    bool operator==(const AttackerEntry&) const = default;
};

// What CopyCandidates hands back: the count and all ten entries, whatever the count.
struct CandidateCopy {
    int16_t count = 0;
    std::array<FileRank, kCandidateCapacity> entries{};
};

inline constexpr SquareSet kPassantRanks = SquareSet{0xFF} << 16 | SquareSet{0xFF} << 40;  // ranks 3 and 6

// What the Board keeps beside its square array, all of it derived from the array: the position as
// sets, the squares whose mark byte is not 0, the position hash, and the count of squares in none of
// the regular forms (empty; a piece of a colour; a passant mark on an empty square of rank 3 or 6).
struct SquareSummary {
    PieceSets sets;
    SquareSet marks = 0;
    uint16_t hash = 0;
    int16_t irregular = 0;

    static constexpr bool RegularSquare(int s, uint8_t piece, uint8_t colour, uint8_t mark) {
        const bool coloured = colour == kWhite || colour == kBlack;
        if (mark == 0) return piece == kNoPiece ? colour == kNoColour : piece <= kKing && coloured;
        return mark == 1 && piece == kNoPiece && coloured && (Bit(s) & kPassantRanks) != 0;
    }
    // Takes square s with the given bytes out of the summary, or adds it.
    constexpr void Forget(int s, uint8_t piece, uint8_t colour, uint8_t mark) {
        hash = static_cast<uint16_t>(hash - SquareHashTerm(s, piece, colour, mark));
        const SquareSet bit = Bit(s);
        sets.occupied &= ~bit;
        if (piece <= kKing) sets.byPiece[piece] &= ~bit;
        if (colour <= kBlack) sets.byColour[colour] &= ~bit;
        marks &= ~bit;
        irregular = static_cast<int16_t>(irregular - !RegularSquare(s, piece, colour, mark));
    }
    constexpr void Note(int s, uint8_t piece, uint8_t colour, uint8_t mark) {
        hash = static_cast<uint16_t>(hash + SquareHashTerm(s, piece, colour, mark));
        const SquareSet bit = Bit(s);
        if (piece != kNoPiece) sets.occupied |= bit;
        if (piece != kNoPiece && piece <= kKing && (colour == kWhite || colour == kBlack)) {
            sets.byPiece[piece] |= bit;
            sets.byColour[colour] |= bit;
        }
        if (mark != 0) marks |= bit;
        irregular = static_cast<int16_t>(irregular + !RegularSquare(s, piece, colour, mark));
    }
    // Whether the squares summed up are those of a Regular board (see Board::Regular).
    constexpr bool Regular() const {
        return irregular == 0 && SingleSquare(sets.Of(kKing, kWhite)) &&
               SingleSquare(sets.Of(kKing, kBlack)) && (marks & ~kPassantRanks) == 0;
    }
    bool operator==(const SquareSummary&) const = default;
};

constexpr SquareSummary SummaryOf(const SquareArray& squares) {
    SquareSummary summary;
    for (int s = 0; s < 64; ++s) summary.Note(s, squares[3 * s], squares[3 * s + 1], squares[3 * s + 2]);
    return summary;
}

class Board {
  public:
    // Allocates the move history and sets the initial position. An allocation failure is reported
    // as "9---Not enough memory", 999, 5010, which ends the run.
    explicit Board(ErrorReporter& reporter);
    virtual ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // The initial position, all castling flags clear, no passant mark, white to move.
    void ResetToStart();
    // Empties all 64 squares (for setting up positions square by square).
    void ClearSquares();
    // Replaces the whole square array, as when a saved copy is put back.
    void RestoreSquares(const SquareArray& squares);

    Square At(int file, int rank) const {
        const int o = SquareOffset(file, rank);
        return Square{Squares[o], Squares[o + 1], Squares[o + 2]};
    }
    PieceCode PieceAt(int file, int rank) const { return Squares[SquareOffset(file, rank)]; }
    Colour ColourAt(int file, int rank) const { return Squares[SquareOffset(file, rank) + 1]; }
    uint8_t MarkAt(int file, int rank) const { return Squares[SquareOffset(file, rank) + 2]; }
    void Put(int file, int rank, Square square) { PutAt(8 * (rank - 1) + file - 1, square); }
    // The same by square index (a1 = 0 ... h8 = 63).
    void PutAt(int s, Square square) {
        uint8_t* sq = Squares.data() + 3 * s;
        kept_.Forget(s, sq[0], sq[1], sq[2]);
        sq[0] = square.piece;
        sq[1] = square.colour;
        sq[2] = square.passantMark;
        kept_.Note(s, square.piece, square.colour, square.passantMark);
        regular_ = kept_.Regular();
        checkPly_ = -1;
    }

    // The position as sets, the squares whose mark byte is not 0, and HashSquares of the array.
    const PieceSets& Sets() const { return kept_.sets; }
    SquareSet MarkedSquares() const { return kept_.marks; }
    uint16_t Hash() const { return kept_.hash; }
    // True when every square is empty, a piece of a colour or a passant mark on an empty square of
    // rank 3 or 6, and each colour has one king: the positions that moves from the initial one make.
    // Kept with the summary, since the move finder asks twice per ply.
    bool Regular() const { return regular_; }
    // For the move finder, which has worked out the sets and the marked squares after a move of a
    // Regular board into a Regular position: writes one square of the move, keeping the hash; after
    // the last one, FinishMoveWrites puts the sets and the mark set in place. In between they are
    // those before. A passant-marked square weighs nothing in the hash, and on a Regular board it is
    // empty, so ClearMarkOfMove (its colour and mark bytes set to 0) and a mark set on an empty square
    // leave the hash as it is.
    void PutOfMove(int s, Square square) {
        uint8_t* sq = Squares.data() + 3 * s;
        kept_.hash =
            static_cast<uint16_t>(kept_.hash - SquareHashTerm(s, sq[0], sq[1], sq[2]) +
                                  SquareHashTerm(s, square.piece, square.colour, square.passantMark));
        sq[0] = square.piece;
        sq[1] = square.colour;
        sq[2] = square.passantMark;
    }
    void ClearMarkOfMove(int s) {
        Squares[3 * s + 1] = 0;
        Squares[3 * s + 2] = 0;
    }
    void SetMarkOfMove(int s, Colour colour) {
        Squares[3 * s + 1] = colour;
        Squares[3 * s + 2] = 1;
    }
    void FinishMoveWrites(const PieceSets& after, SquareSet marks) {
        kept_.sets = after;
        kept_.marks = marks;
    }
    // True when the sets, the mark set, the hash and Regular() agree with the square array.
    bool KeptInStep() const;

    // What a move made by ExecuteMove established about the position it left: that the side that
    // moved is not in check, and whether the side to move is. Known only until the next square is
    // written otherwise or PlyCount changes; ResetToStart knows the initial position (no check).
    bool CheckKnown() const { return checkPly_ == PlyCount; }
    bool SideToMoveInCheck() const { return inCheck_; }
    void SetCheckKnown(bool sideToMoveInCheck) {
        checkPly_ = PlyCount;
        inCheck_ = sideToMoveInCheck;
    }

    // True when any square carries a passant mark (a quick word-wise test of the mark bytes).
    bool HasPassantMark() const { return MarkedSquares() != 0; }
    static bool AnyMarkByte(const SquareArray& squares);
    // Calls visit(s) for each square index s (a1 = 0 ... h8 = 63) whose mark byte is not 0.
    template <class Visit>
    static void ForEachMarkedSquare(const SquareArray& squares, Visit visit);

    Colour SideToMove() const { return PlyCount % 2 == 0 ? kWhite : kBlack; }
    CandidateCopy CopyCandidates() const;
    // The move recorded at ply 1..PlyCount (plies beyond the history's 400 are not kept).
    const MoveRecord& HistoryAt(int ply) const { return History[ply - 1]; }

    ErrorReporter& Reporter() { return reporter_; }
    // Fatal report of an internal fault; ends the run.
    [[noreturn]] void ReportFault(std::string_view message, int32_t errorNumber, int32_t reference) {
        reporter_.Report(message, errorNumber, reference);
    }

    // Fields, in the order of the record.
    std::unique_ptr<MoveRecord[]> History;  // kMoveHistoryPlies entries
    int16_t PlyCount = 0;
    int16_t AttackerCount = 0;
    int16_t CandidateCount = 0;
    std::array<FileRank, kCandidateCapacity> Candidates{};
    SquareArray Squares{};
    std::array<CastlingFlags, 2> Castling{};  // white, black
    std::array<AttackerEntry, kAttackerCapacity> Attackers{};
    MoveRecord Move;
    MoveToken Token;
    std::array<FileRank, 2> KingCache{};  // white, black; (0, 0) = no entry

    CastlingFlags& FlagsOf(Colour c) { return Castling[c == kWhite ? 0 : 1]; }
    const CastlingFlags& FlagsOf(Colour c) const { return Castling[c == kWhite ? 0 : 1]; }

  private:
    // Recomputes what is kept beside the square array.
    void Rebuild();

    SquareSummary kept_;
    bool regular_ = false;   // kept_.Regular()
    int16_t checkPly_ = -1;  // the PlyCount for which inCheck_ holds; -1 none
    bool inCheck_ = false;
    ErrorReporter& reporter_;
};

// The mark bytes are every third byte from byte 2. They are read 8 bytes at a time; the pattern of
// mark positions repeats every three words (24 bytes, one rank). Built from bytes, so it holds
// whatever the machine's byte order.
namespace detail {

constexpr uint64_t MarkMaskOfWord(int k) {
    std::array<uint8_t, 8> bytes{};
    for (int j = 0; j < 8; ++j) bytes[j] = (8 * k + j) % 3 == 2 ? 0xFF : 0;
    return std::bit_cast<uint64_t>(bytes);
}

inline constexpr uint64_t kMarkMask[3] = {MarkMaskOfWord(0), MarkMaskOfWord(1), MarkMaskOfWord(2)};

}  // namespace detail

template <class Visit>
void Board::ForEachMarkedSquare(const SquareArray& squares, Visit visit) {
    for (int rank = 0; rank < 8; ++rank) {
        uint64_t any = 0;
        for (int k = 0; k < 3; ++k) {
            uint64_t word;
            std::memcpy(&word, squares.data() + 24 * rank + 8 * k, sizeof word);
            any |= word & detail::kMarkMask[k];
        }
        if (any == 0) continue;
        for (int s = 8 * rank; s < 8 * rank + 8; ++s) {
            if (squares[3 * s + 2] != 0) visit(s);
        }
    }
}

}  // namespace kelmarix
