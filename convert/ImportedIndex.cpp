// ImportedIndex.cpp
#include "convert/ImportedIndex.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/ErrorReporter.h"
#include "base/WorkShares.h"
#include "chess/Board.h"
#include "chess/PositionHash.h"
#include "classify/LineIndex.h"
#include "classify/Matcher.h"
#include "index/IndexBuild.h"
#include "index/IndexFilePair.h"
#include "index/LineMaster.h"
#include "pgn/MoveText.h"

namespace kelmarix {

namespace {

constexpr std::size_t kLinesPerReplayShare = 512;
constexpr std::size_t kMaxReplayShares = 8;
constexpr std::size_t kProbesPerShare = 64;
constexpr std::string_view kGameOptions = "TrmCarAnnNumBrdHsh";  // as classification replays a game

}  // namespace

ImportedIndex::ImportedIndex(const std::vector<MasterLine>& lines) : lines_(lines) {
    const std::size_t count = lines.size();
    indexed_.resize(count);
    positions_ = StoreLinePositions({});
    positions_.lines.assign(count, StoredLine{});
    const BoardSnapshot initial = LineStartSnapshot();
    // Each line is replayed from the initial position on its own, for its record and then, as its
    // index line, for its positions (StoreLinePositions); so the lines are replayed over a few
    // threads, each with a board, a buffer and the positions' changes of its lines. The first fault
    // of the moves' replays in line order counts before any of the index lines': one of the moves
    // ends the share, one of an index line only the storing of positions.
    std::vector<Fault> faults(count);
    std::vector<Fault> positionFaults(count);
    const std::size_t shares = ShareCount(count, kLinesPerReplayShare, kMaxReplayShares);
    std::vector<std::vector<std::uint8_t>> changes(shares);
    std::vector<std::size_t> firstLine(shares, count);
    std::vector<char> storeFailed(shares, 0);
    RunShares(count, shares, [&](std::size_t share, std::size_t from, std::size_t to) {
        firstLine[share] = from;
        ErrorReporter reporter;
        Board board(reporter);
        ReplayRec rec;
        rec.OptionText = kIndexReplayOptions;
        rec.PlyLimit = kIndexedPlies;
        std::string work(kIndexWorkCapacity, '\0');
        rec.WorkText = work.data();
        rec.WorkCapacity = kIndexWorkCapacity;
        std::array<BoardSnapshot, kMatchPlies> snapshots{};
        bool storing = true;
        for (std::size_t i = from; i < to; ++i) {
            IndexedLine& line = indexed_[i];
            rec.HashTable = line.record.Hashes.data();
            if (ReplayMoveText(board, lines[i].notation, rec)) {
                line.record.Depth = rec.PliesPlayed;
                line.text = IndexLine(rec.WorkText, lines[i].head);
                line.indexed = true;
            } else if (rec.InternalFault) {
                faults[i] = rec.InternalFault;
                return;
            }
            if (!storing) continue;
            try {
                storing = StoreLinePosition(board, line.text, initial, snapshots.data(), positions_.lines[i],
                                            changes[share], positionFaults[i]);
            } catch (...) {
                storeFailed[share] = 1;  // out of memory on a thread: the positions are stored once more
                storing = false;
            }
        }
    });
    for (const Fault& fault : faults) {
        if (fault) {
            fault_ = fault;
            return;
        }
    }
    if (std::find(storeFailed.begin(), storeFailed.end(), 1) != storeFailed.end()) {
        // The texts are lent to the store and taken back.
        std::vector<std::string> texts;
        texts.reserve(count);
        for (IndexedLine& line : indexed_) texts.push_back(std::move(line.text));
        positions_ = StoreLinePositions(texts);
        for (std::size_t i = 0; i < count; ++i) indexed_[i].text = std::move(texts[i]);
        if (positions_.fault) fault_ = positions_.fault;
        return;
    }
    for (const Fault& fault : positionFaults) {
        if (fault) {
            positions_.fault = fault;
            fault_ = fault;
            return;
        }
    }
    // The shares' changes joined in line order.
    std::size_t total = 0;
    for (const std::vector<std::uint8_t>& part : changes) total += part.size();
    positions_.changes.reserve(total);
    for (std::size_t share = 0; share < shares; ++share) {
        const std::size_t end = share + 1 < shares ? firstLine[share + 1] : count;
        const std::uint32_t base = static_cast<std::uint32_t>(positions_.changes.size());
        for (std::size_t k = firstLine[share]; k < end; ++k) positions_.lines[k].offset += base;
        positions_.changes.insert(positions_.changes.end(), changes[share].begin(), changes[share].end());
    }
}

void ImportedIndex::BuildKeptIndex(const std::vector<bool>& kept, bool withTexts, LineIndex& index,
                                   std::vector<int>& lineOf) {
    std::vector<LineRecord>& numbered = numbered_;
    numbered.clear();
    numbered.reserve(indexed_.size());
    if (withTexts) index.LineTexts.reserve(indexed_.size());
    for (std::size_t i = 0; i < indexed_.size(); ++i) {
        if (!kept[i] || !indexed_[i].indexed) continue;
        lineOf.push_back(static_cast<int>(i));
        if (withTexts) index.LineTexts.push_back(indexed_[i].text);
        numbered.push_back(indexed_[i].record);
        numbered.back().LineNumber = static_cast<int16_t>(lineOf.size());
    }
    index.LineCount = static_cast<int16_t>(numbered.size());
    // The positions are selected on a thread of their own while the records are sorted and looked up.
    RunShares(2, 2, [&](std::size_t share, std::size_t, std::size_t) {
        if (share == 1) {
            SelectLinePositions(positions_, lineOf, index.Positions);
            return;
        }
        std::vector<LineRecord*> table;
        table.reserve(numbered.size());
        for (LineRecord& record : numbered) table.push_back(&record);
        if (!table.empty()) SortLineRecords(1, static_cast<int>(table.size()), table);
        index.LineRecords.reserve(table.size());
        for (const LineRecord* record : table) index.LineRecords.push_back(*record);
        BuildDepthTable(index);
        BuildPlyLookup(index);
    });
}

std::optional<LineIndex> ImportedIndex::KeptIndex(const std::vector<bool>& kept) {
    std::size_t keptCount = 0;
    for (std::size_t i = 0; i < indexed_.size(); ++i) {
        if (!kept[i]) continue;
        // The build would stop at a line that does not replay, or keep less of a long line's text.
        if (!indexed_[i].indexed || indexed_[i].text.size() > kIndexLineReadChars) return std::nullopt;
        ++keptCount;
    }
    if (fault_ || keptCount == 0 || keptCount > static_cast<std::size_t>(kMaxMasterEntries))
        return std::nullopt;
    // The reduction's last question is most often about the lines finally kept.
    if (kept == lastKept_) {
        LineIndex index = std::move(lastIndex_);
        lastKept_.clear();
        index.LineTexts.reserve(lastLineOf_.size());
        for (const int i : lastLineOf_) index.LineTexts.push_back(std::move(indexed_[i].text));
        return index;
    }
    LineIndex index;
    std::vector<int> lineOf;
    BuildKeptIndex(kept, true, index, lineOf);
    return index;
}

std::vector<std::string> ImportedIndex::CodesFor(const std::vector<bool>& kept,
                                                 const std::vector<int>& probes) {
    std::vector<std::string> codes(probes.size());
    if (fault_) return codes;
    std::size_t keptCount = 0;
    for (std::size_t i = 0; i < indexed_.size(); ++i) keptCount += kept[i] && indexed_[i].indexed;
    // Line numbers are 16-bit: a larger index cannot be built, and then no probe is matched.
    if (keptCount == 0 || keptCount > static_cast<std::size_t>(INT16_MAX)) return codes;
    // The tables of the last question's index are emptied and refilled, keeping their room.
    LineIndex& last = lastIndex_;
    last.LineCount = 0;
    last.LineTexts.clear();
    last.LineRecords.clear();
    last.DepthTable.fill(0);
    last.CondensedTable.clear();
    last.RowWidth = 0;
    lastLineOf_.clear();
    BuildKeptIndex(kept, false, lastIndex_, lastLineOf_);
    lastKept_ = kept;
    const LineIndex& index = lastIndex_;
    const std::vector<int>& lineOf = lastLineOf_;

    // Each probe is replayed and matched on its own, so the probes are shared among a few threads,
    // each with a board and a matcher of its own; the first fault in probe order counts.
    std::vector<Fault> faults(probes.size());
    const std::size_t shares = ShareCount(probes.size(), kProbesPerShare, kMaxReplayShares);
    RunShares(probes.size(), shares, [&](std::size_t, std::size_t from, std::size_t to) {
        ErrorReporter reporter;
        Board board(reporter);
        Matcher matcher(index);
        std::array<PositionHash, kMatchPlies> hashes{};
        std::array<BoardSnapshot, kMatchPlies> snapshots{};
        std::string work(kIndexWorkCapacity, '\0');
        MatchResult result;
        for (std::size_t p = from; p < to; ++p) {
            ReplayRec rec;
            rec.OptionText = kGameOptions;
            rec.PlyLimit = kMatchPlies;
            rec.HashTable = hashes.data();
            rec.SnapshotTable = snapshots.data();
            rec.WorkText = work.data();
            rec.WorkCapacity = kIndexWorkCapacity;
            if (!ReplayMoveText(board, lines_[probes[p]].notation, rec)) {
                if (rec.InternalFault) {
                    faults[p] = rec.InternalFault;
                    return;
                }
                continue;
            }
            matcher.MatchGame(GamePositions{rec.PliesPlayed, hashes.data(), snapshots.data()}, result);
            if (result.found) codes[p] = lines_[lineOf[result.currentLine - 1]].head.substr(0, 3);
        }
    });
    for (const Fault& fault : faults) {
        if (fault) {
            fault_ = fault;
            return std::vector<std::string>(probes.size());
        }
    }
    return codes;
}

}  // namespace kelmarix
