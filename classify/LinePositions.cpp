// LinePositions.cpp
#include "classify/LinePositions.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "chess/Board.h"
#include "classify/LineIndex.h"
#include "console/ErrorReporter.h"
#include "pgn/MoveText.h"

namespace kelmarix {
namespace {

using PieceColours = std::array<std::uint8_t, 2 * kBoardSquares>;

void PieceColoursOf(const BoardSnapshot& snapshot, PieceColours& squares) {
    for (int s = 0; s < kBoardSquares; ++s) {
        squares[2 * s] = snapshot[kBytesPerSquare * s];
        squares[2 * s + 1] = snapshot[kBytesPerSquare * s + 1];
    }
}

// Appends the squares whose piece or colour byte differs between two snapshots. A ply changes a
// few squares: the snapshots are compared eight squares (three words) at a time.
void AppendChanges(const BoardSnapshot& before, const BoardSnapshot& after, std::vector<std::uint8_t>& out) {
    const std::size_t countAt = out.size();
    out.push_back(0);
    constexpr int kChunkSquares = 8;
    constexpr int kChunkBytes = kChunkSquares * kBytesPerSquare;
    for (int c = 0; c < kSquareArraySize; c += kChunkBytes) {
        if (std::memcmp(before.data() + c, after.data() + c, kChunkBytes) == 0) continue;
        for (int s = c / kBytesPerSquare; s < (c + kChunkBytes) / kBytesPerSquare; ++s) {
            const int at = kBytesPerSquare * s;
            if (before[at] == after[at] && before[at + 1] == after[at + 1]) continue;
            out.push_back(static_cast<std::uint8_t>(s));
            out.push_back(after[at]);
            out.push_back(after[at + 1]);
            ++out[countAt];
        }
    }
}

}  // namespace

LinePositionStore StoreLinePositions(const std::vector<std::string>& texts) {
    LinePositionStore store;
    store.lines.assign(texts.size(), StoredLine{});
    ErrorReporter reporter;
    Board board(reporter);
    board.ResetToStart();
    const BoardSnapshot initial = TakeSnapshot(board, true);
    PieceColoursOf(initial, store.initial);

    std::array<BoardSnapshot, kMatchPlies> snapshots{};
    for (std::size_t k = 0; k < texts.size(); ++k) {
        StoredLine& line = store.lines[k];
        ReplayRec rec;
        rec.PlyLimit = kMatchPlies;
        rec.Brd = 1;
        rec.SnapshotTable = snapshots.data();
        if (ReplayMoveText(board, texts[k], rec)) {
            line.plies = static_cast<std::uint8_t>(rec.PliesPlayed);
        } else if (rec.InternalFault) {
            store.fault = rec.InternalFault;
            break;
        } else {
            // The replay stopped at the token that could not be played; the board counts the plies
            // played before it, whose positions are in the table.
            line.failed = true;
            line.plies = static_cast<std::uint8_t>(std::clamp<int>(board.PlyCount, 0, kMatchPlies - 1));
        }
        line.offset = static_cast<std::uint32_t>(store.changes.size());
        for (int n = 0; n < line.plies; ++n) {
            AppendChanges(n == 0 ? initial : snapshots[n - 1], snapshots[n], store.changes);
        }
    }
    store.changes.shrink_to_fit();
    return store;
}

LinePositionStore SelectLinePositions(const LinePositionStore& store, const std::vector<int>& chosen) {
    LinePositionStore selected;
    selected.initial = store.initial;
    selected.lines.reserve(chosen.size());
    for (const int k : chosen) {
        StoredLine line = store.lines[static_cast<std::size_t>(k)];
        std::size_t end = line.offset;
        for (int n = 0; n < line.plies; ++n) end += 1 + 3 * std::size_t{store.changes[end]};
        const auto first = store.changes.begin() + line.offset;
        line.offset = static_cast<std::uint32_t>(selected.changes.size());
        selected.changes.insert(selected.changes.end(), first,
                                store.changes.begin() + static_cast<std::ptrdiff_t>(end));
        selected.lines.push_back(line);
    }
    return selected;
}

LineCheck CheckLinePosition(const LinePositionStore& store, int lineNumber, int ply,
                            const BoardSnapshot& game) {
    const StoredLine& line = store.lines[lineNumber - 1];
    if (ply > line.plies) return line.failed ? LineCheck::LineError : LineCheck::Short;
    PieceColours squares = store.initial;
    const std::uint8_t* at = store.changes.data() + line.offset;
    for (int n = 0; n < ply; ++n) {
        const int count = *at++;
        for (int c = 0; c < count; ++c, at += 3) {
            squares[2 * at[0]] = at[1];
            squares[2 * at[0] + 1] = at[2];
        }
    }
    for (int s = 0; s < kBoardSquares; ++s) {
        if (squares[2 * s] != game[kBytesPerSquare * s] ||
            squares[2 * s + 1] != game[kBytesPerSquare * s + 1]) {
            return LineCheck::Differs;
        }
    }
    return LineCheck::Equal;
}

}  // namespace kelmarix
