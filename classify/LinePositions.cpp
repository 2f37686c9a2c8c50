// LinePositions.cpp
#include "classify/LinePositions.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/ErrorReporter.h"
#include "base/WorkShares.h"
#include "chess/Board.h"
#include "classify/LineIndex.h"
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
// few squares: the snapshots are compared eight squares (three words) at a time, and the changes
// are gathered before they are appended at once.
void AppendChanges(const BoardSnapshot& before, const BoardSnapshot& after, std::vector<std::uint8_t>& out) {
    std::array<std::uint8_t, 1 + 3 * kBoardSquares> ply;
    std::size_t size = 1;
    constexpr int kChunkSquares = 8;
    constexpr int kChunkBytes = kChunkSquares * kBytesPerSquare;
    for (int c = 0; c < kSquareArraySize; c += kChunkBytes) {
        if (std::memcmp(before.data() + c, after.data() + c, kChunkBytes) == 0) continue;
        for (int s = c / kBytesPerSquare; s < (c + kChunkBytes) / kBytesPerSquare; ++s) {
            const int at = kBytesPerSquare * s;
            if (before[at] == after[at] && before[at + 1] == after[at + 1]) continue;
            ply[size++] = static_cast<std::uint8_t>(s);
            ply[size++] = after[at];
            ply[size++] = after[at + 1];
        }
    }
    ply[0] = static_cast<std::uint8_t>((size - 1) / 3);
    out.insert(out.end(), ply.begin(), ply.begin() + static_cast<std::ptrdiff_t>(size));
}

}  // namespace

namespace {

constexpr std::size_t kLinesPerShare = 1024;
constexpr std::size_t kMaxShares = 8;

// Stores the positions of lines [from, to) of texts into store.lines, their changes appended to
// changes (offsets counted from its start). An internal fault stops it and is kept in fault.
void StoreLines(const std::vector<std::string>& texts, std::size_t from, std::size_t to,
                const BoardSnapshot& initial, LinePositionStore& store, std::vector<std::uint8_t>& changes,
                Fault& fault) {
    ErrorReporter reporter;
    Board board(reporter);
    std::array<BoardSnapshot, kMatchPlies> snapshots{};
    for (std::size_t k = from; k < to; ++k) {
        if (!StoreLinePosition(board, texts[k], initial, snapshots.data(), store.lines[k], changes, fault))
            return;
    }
}

}  // namespace

BoardSnapshot LineStartSnapshot() {
    ErrorReporter reporter;
    Board board(reporter);
    board.ResetToStart();
    return TakeSnapshot(board, true);
}

bool StoreLinePosition(Board& board, std::string_view text, const BoardSnapshot& initial,
                       BoardSnapshot* snapshots, StoredLine& line, std::vector<std::uint8_t>& changes,
                       Fault& fault) {
    ReplayRec rec;
    rec.PlyLimit = kMatchPlies;
    rec.Brd = 1;
    rec.SnapshotTable = snapshots;
    if (ReplayMoveText(board, text, rec)) {
        line.plies = static_cast<std::uint8_t>(rec.PliesPlayed);
    } else if (rec.InternalFault) {
        fault = rec.InternalFault;
        return false;
    } else {
        // The replay stopped at the token that could not be played; the board counts the plies
        // played before it, whose positions are in the table.
        line.failed = true;
        line.plies = static_cast<std::uint8_t>(std::clamp<int>(board.PlyCount, 0, kMatchPlies - 1));
    }
    line.offset = static_cast<std::uint32_t>(changes.size());
    for (int n = 0; n < line.plies; ++n) {
        AppendChanges(n == 0 ? initial : snapshots[n - 1], snapshots[n], changes);
    }
    return true;
}

// Each line is replayed from the initial position, so shares of the lines replayed on threads of
// their own give the same store as one pass. The fault of the first share that met one is the fault
// that one pass would meet first.
LinePositionStore StoreLinePositions(const std::vector<std::string>& texts) {
    LinePositionStore store;
    store.lines.assign(texts.size(), StoredLine{});
    const BoardSnapshot initial = LineStartSnapshot();
    PieceColoursOf(initial, store.initial);

    const std::size_t shares = ShareCount(texts.size(), kLinesPerShare, kMaxShares);
    if (shares < 2) {
        StoreLines(texts, 0, texts.size(), initial, store, store.changes, store.fault);
        store.changes.shrink_to_fit();
        return store;
    }
    std::vector<std::vector<std::uint8_t>> changes(shares);
    std::vector<std::size_t> firstLine(shares, 0);
    std::vector<Fault> faults(shares);
    std::vector<char> failed(shares, 0);
    RunShares(texts.size(), shares, [&](std::size_t share, std::size_t from, std::size_t to) {
        firstLine[share] = from;
        try {
            StoreLines(texts, from, to, initial, store, changes[share], faults[share]);
        } catch (...) {
            failed[share] = 1;  // out of memory on a thread: the caller's thread tries once more
        }
    });
    if (std::find(failed.begin(), failed.end(), 1) != failed.end()) {
        store.lines.assign(texts.size(), StoredLine{});
        StoreLines(texts, 0, texts.size(), initial, store, store.changes, store.fault);
        store.changes.shrink_to_fit();
        return store;
    }
    for (Fault& fault : faults) {
        if (!fault) continue;
        store.fault = std::move(fault);
        return store;
    }
    std::size_t total = 0;
    for (const std::vector<std::uint8_t>& part : changes) total += part.size();
    store.changes.reserve(total);
    for (std::size_t share = 0; share < shares; ++share) {
        const std::size_t end = share + 1 < shares ? firstLine[share + 1] : texts.size();
        const std::uint32_t base = static_cast<std::uint32_t>(store.changes.size());
        for (std::size_t k = firstLine[share]; k < end; ++k) store.lines[k].offset += base;
        store.changes.insert(store.changes.end(), changes[share].begin(), changes[share].end());
    }
    return store;
}

LinePositionStore SelectLinePositions(const LinePositionStore& store, const std::vector<int>& chosen) {
    LinePositionStore selected;
    SelectLinePositions(store, chosen, selected);
    return selected;
}

void SelectLinePositions(const LinePositionStore& store, const std::vector<int>& chosen,
                         LinePositionStore& selected) {
    selected.initial = store.initial;
    selected.fault = Fault{};
    selected.lines.clear();
    selected.changes.clear();
    selected.lines.reserve(chosen.size());
    selected.changes.reserve(store.changes.size());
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
