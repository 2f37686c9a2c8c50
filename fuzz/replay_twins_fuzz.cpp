// replay_twins_fuzz.cpp
// The chess core against its reference twin. An input that starts with byte 1 is a stream of
// generated moves: each three bytes pick a piece of the side to move and a square it reaches (or a
// castling, a coordinate move, a scrap of notation) and a check or mate mark; the token is played
// through PlaySanMove on one board and reference::PlaySanMove on another, and the two boards must
// agree after every token in everything they hold. Any other input is a move text, replayed through
// ReplayMoveText and reference::ReplayMoveText with the records of Phase III (each way of handing
// the text over), of the index build and of the match verification; answers, errors, plies,
// hashes, snapshots and filtered texts must agree; and filtered as far as its first tokens through
// FilterMoveTextPrefix and its twin reference::FilterMoveTextPrefix, which must give the same.
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/ErrorReporter.h"
#include "chess/Board.h"
#include "chess/PieceSets.h"
#include "chess/San.h"
#include "chess/tests/BoardComparison.h"
#include "fuzz/FuzzSupport.h"
#include "pgn/MoveText.h"

namespace kelmarix::fuzz {
namespace {

[[noreturn]] void Differ(const std::string& what) {
    std::fprintf(stderr, "the replays differ: %s\n", what.c_str());
    std::abort();
}

struct Twins {
    SilentConsole console;
    ErrorReporter fastReporter, referenceReporter;
    Board fast{fastReporter}, reference{referenceReporter};
};

// ---- Generated moves ----

std::string SquareName(int s) {
    return {static_cast<char>('a' + s % 8), static_cast<char>('1' + s / 8)};
}

// The squares the piece on s could move to, ignoring checks: its table or rays, a pawn's steps and
// captures (marked squares included).
SquareSet Reach(const Board& board, int s) {
    const PieceSets& sets = board.Sets();
    const PieceCode piece = board.Squares[3 * s];
    const Colour side = board.Squares[3 * s + 1];
    switch (piece) {
        case kKnight:
            return kKnightSets[s];
        case kKing:
            return kKingSets[s];
        case kPawn: {
            const int forward = side == kWhite ? 8 : -8;
            SquareSet reach = 0;
            const int one = s + forward;
            if (one < 0 || one > 63) return 0;
            reach |= Bit(one);
            if ((side == kWhite ? s / 8 == 1 : s / 8 == 6) && (sets.occupied & Bit(one)) == 0) {
                reach |= Bit(one + forward);
            }
            return reach | kPawnAttackers[Opponent(side)][s];
        }
        default: {
            SquareSet reach = 0;
            for (int d = piece == kRook ? 4 : 0; d < (piece == kBishop ? 4 : 8); ++d) {
                reach |= RaySpan(s, d, sets.occupied);
            }
            return reach;
        }
    }
}

int NthSquare(SquareSet set, int n) {
    for (int i = 0; i < n; ++i) set &= set - 1;
    return std::countr_zero(set);
}

// A token from three bytes, for the position on board.
std::string GenerateToken(const Board& board, uint8_t pick, uint8_t piece, uint8_t target) {
    static constexpr const char* kCastlings[] = {"O-O", "O-O-O", "0-0", "0-0-0", "oo", "OOO", "O-0", "0-0+"};
    static constexpr const char* kMarks[] = {"", "", "", "+", "++", "#", "!", "?+"};
    static constexpr char kScraps[] = "abcdefgh12345678NBRQKPOox+#=-!?e";
    const int kind = pick % 16;
    if (kind == 10) return kCastlings[piece % 8];
    if (kind == 12) {
        std::string scrap;
        for (int i = 0; i <= target % 4; ++i) scrap += kScraps[(piece + 7 * i + target) % 32];
        return scrap;
    }
    const SquareSet own = board.Sets().byColour[board.SideToMove()];
    if (own == 0) return "e4";
    const int from = NthSquare(own, piece % std::popcount(own));
    const SquareSet reach = Reach(board, from) & ~own;
    if (reach == 0) return "Ke2";
    const int to = NthSquare(reach, target % std::popcount(reach));
    const PieceCode kindOfPiece = board.Squares[3 * from];
    const bool occupied = (board.Sets().occupied & Bit(to)) != 0 || board.Squares[3 * to + 2] != 0;
    std::string token;
    if (kind == 11) {
        token = SquareName(from) + (target & 64 ? "-" : "") + SquareName(to);
    } else if (kindOfPiece == kPawn) {
        if (from % 8 != to % 8) token = std::string(1, static_cast<char>('a' + from % 8)) + "x";
        token += SquareName(to);
    } else {
        token = std::string(1, " PNBRQK"[kindOfPiece]);
        if (kind >= 13) token += kind == 13 ? SquareName(from).substr(0, 1) : SquareName(from).substr(1, 1);
        if (occupied && !(target & 128)) token += "x";
        token += SquareName(to);
    }
    if (kindOfPiece == kPawn && (to / 8 == 0 || to / 8 == 7) && (target & 32) == 0)
        token += "=NBRQ"[1 + piece % 4];
    return token + kMarks[(pick / 16) % 8];
}

void PlayGenerated(Twins& t, const uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i + 3 <= size; i += 3) {
        if (t.fast.PlyCount >= kMoveHistoryPlies) {
            t.fast.ResetToStart();
            t.reference.ResetToStart();
        }
        const std::string token = GenerateToken(t.fast, data[i], data[i + 1], data[i + 2]);
        const SanResult a = PlaySanMove(t.fast, token);
        const SanResult b = reference::PlaySanMove(t.reference, token);
        if (a.played != b.played || a.code != b.code || a.plyCount != b.plyCount)
            Differ("answer to " + token);
        const std::string d = testing::BoardDifference(t.fast, t.reference, t.fast.PlyCount);
        if (!d.empty()) Differ(d + " after " + token);
    }
    const std::string d = testing::BoardDifference(t.fast, t.reference);
    if (!d.empty()) Differ(d + " at the end");
}

// ---- Move texts ----

struct Record {
    Record(const char* options, int16_t plyLimit, bool buffer, bool keep) {
        rec.OptionText = options;
        rec.PlyLimit = plyLimit;
        if (buffer) {
            rec.WorkText = work.data();
            rec.WorkCapacity = static_cast<uint16_t>(work.size());
        }
        rec.KeepFilteredText = keep;
        rec.HashTable = hashes.data();
        rec.SnapshotTable = snapshots.data();
    }
    ReplayRec rec;
    std::vector<char> work = std::vector<char>(7000);
    std::array<PositionHash, 61> hashes{};
    std::array<BoardSnapshot, 61> snapshots{};
};

void CompareText(Twins& t, std::string_view text, const char* options, int16_t plyLimit, int16_t movesLength,
                 bool buffer, bool keep, bool unnumbered = false) {
    Record a(options, plyLimit, buffer, keep), b(options, plyLimit, buffer, true);
    a.rec.MoveTextLength = b.rec.MoveTextLength = movesLength;
    a.rec.Unnumbered = b.rec.Unnumbered = unnumbered;
    bool okA = false, okB = false;
    RunStep(t.console, [&] { okA = ReplayMoveText(t.fast, text, a.rec); });
    RunStep(t.console, [&] { okB = reference::ReplayMoveText(t.reference, text, b.rec); });
    const std::string what = std::string(options) + (unnumbered ? " unnumbered" : "") +
                             (buffer ? (keep ? " read buffer" : " unread buffer") : " copy");
    AbortOnFault(a.rec.InternalFault);
    AbortOnFault(b.rec.InternalFault);
    if (okA != okB) Differ("answer, " + what);
    if (a.rec.ErrorText != b.rec.ErrorText) Differ("error text, " + what);
    if (a.rec.MoveTextLength != b.rec.MoveTextLength) Differ("move text length, " + what);
    if (okA && buffer && keep && std::string(a.work.data()) != std::string(b.work.data())) {
        Differ("filtered text, " + what);
    }
    if (okA) {
        if (a.rec.PliesPlayed != b.rec.PliesPlayed) Differ("plies, " + what);
        for (int i = 0; i < a.rec.PliesPlayed && i < plyLimit; ++i) {
            if (a.hashes[i] != b.hashes[i] || a.snapshots[i] != b.snapshots[i]) Differ("position, " + what);
        }
    }
    const std::string d = testing::BoardDifference(t.fast, t.reference);
    if (!d.empty()) Differ(d + ", " + what);
}

// The filter of the first tokens against its twin that filters the whole text and cuts.
void ComparePrefix(std::string_view text, const char* options, int16_t movesLength, bool unnumbered,
                   int tokenLimit) {
    std::array<ReplayRec, 2> recs;
    std::array<std::string, 2> filtered;
    for (ReplayRec& rec : recs) {
        rec.OptionText = options;
        rec.MoveTextLength = movesLength;
        rec.Unnumbered = unnumbered;
    }
    const bool okA = FilterMoveTextPrefix(text, recs[0], tokenLimit, filtered[0]);
    const bool okB = reference::FilterMoveTextPrefix(text, recs[1], tokenLimit, filtered[1]);
    const std::string what = std::string(options) + " to " + std::to_string(tokenLimit) + " tokens";
    if (okA != okB) Differ("answer, " + what);
    if (recs[0].ErrorText != recs[1].ErrorText) Differ("error text, " + what);
    if (filtered[0] != filtered[1]) Differ("first tokens, " + what);
}

void CompareTexts(Twins& t, std::string_view text) {
    // Phase III: the move-text length as the reader gives it is not known here; a cut from the
    // text's last bytes stands in for it.
    const int16_t length = text.size() < 2 ? 0 : static_cast<int16_t>((text.size() * 7 / 8) % 7000);
    for (bool buffer : {true, false}) {
        for (bool keep : {true, false}) {
            if (!buffer && keep) continue;
            CompareText(t, text, "TrmCarAnnNumBrdHsh", 60, length, buffer, keep);
            CompareText(t, text, "TrmCarAnnNumBrdHsh", 60, 0, buffer, keep);
            CompareText(t, text, "TrmNumHsh", 60, 0, buffer, keep);
            CompareText(t, text, "TrmAnnNumHsh", 7, 0, buffer, keep);
            // Moves without numbers, as the batch replays them.
            CompareText(t, text, "TrmCarAnnNumBrdHsh", 60, length, buffer, keep, true);
        }
    }
    CompareText(t, text, "Brd", 60, 0, false, true);
    for (const int tokens : {1, 7, 40}) {
        ComparePrefix(text, "TrmCarAnnNum", 0, false, tokens);
        ComparePrefix(text, "TrmCarAnnNum", length, true, tokens);
        ComparePrefix(text, "TrmNum", 0, false, tokens);
    }
}

}  // namespace
}  // namespace kelmarix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace kelmarix;
    fuzz::Twins twins;
    if (size > 0 && data[0] == 1) {
        fuzz::RunStep(twins.console, [&] { fuzz::PlayGenerated(twins, data + 1, size - 1); });
    } else {
        fuzz::CompareTexts(twins, fuzz::AsText(data, size));
    }
    return 0;
}
