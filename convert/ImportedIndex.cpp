// ImportedIndex.cpp
#include "convert/ImportedIndex.h"

#include <array>
#include <cstdint>

#include "chess/PositionHash.h"
#include "classify/LineIndex.h"
#include "classify/Matcher.h"
#include "index/IndexBuild.h"
#include "pgn/MoveText.h"

namespace kelmarix {

namespace {

constexpr std::string_view kIndexOptions = "TrmNumHsh";          // as the index build replays a line
constexpr std::string_view kGameOptions = "TrmCarAnnNumBrdHsh";  // as classification replays a game

}  // namespace

ImportedIndex::ImportedIndex(const std::vector<MasterLine>& lines) : lines_(lines), board_(reporter_) {
    ReplayRec rec;
    rec.OptionText = kIndexOptions;
    rec.PlyLimit = kIndexedPlies;
    std::string work(kIndexWorkCapacity, '\0');
    rec.WorkText = work.data();
    rec.WorkCapacity = kIndexWorkCapacity;
    indexed_.resize(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        IndexedLine& line = indexed_[i];
        rec.HashTable = line.record.Hashes.data();
        if (!ReplayMoveText(board_, lines[i].notation, rec)) {
            if (rec.InternalFault) {
                fault_ = rec.InternalFault;
                return;
            }
            continue;
        }
        line.record.Depth = rec.PliesPlayed;
        line.text = IndexLine(rec.WorkText, lines[i].head);
        line.indexed = true;
    }
    std::vector<std::string> texts;
    texts.reserve(indexed_.size());
    for (const IndexedLine& line : indexed_) texts.push_back(line.text);
    positions_ = StoreLinePositions(texts);
    if (positions_.fault) fault_ = positions_.fault;
}

void ImportedIndex::BuildKeptIndex(const std::vector<bool>& kept, LineIndex& index,
                                   std::vector<int>& lineOf) const {
    std::vector<LineRecord> numbered;
    for (std::size_t i = 0; i < indexed_.size(); ++i) {
        if (!kept[i] || !indexed_[i].indexed) continue;
        lineOf.push_back(static_cast<int>(i));
        index.LineTexts.push_back(indexed_[i].text);
        numbered.push_back(indexed_[i].record);
        numbered.back().LineNumber = static_cast<int16_t>(lineOf.size());
    }
    index.LineCount = static_cast<int16_t>(numbered.size());
    std::vector<LineRecord*> table;
    table.reserve(numbered.size());
    for (LineRecord& record : numbered) table.push_back(&record);
    if (!table.empty()) SortLineRecords(1, static_cast<int>(table.size()), table);
    index.LineRecords.reserve(table.size());
    for (const LineRecord* record : table) index.LineRecords.push_back(*record);
    BuildDepthTable(index);
    BuildPlyLookup(index);
    index.Positions = SelectLinePositions(positions_, lineOf);
}

std::vector<std::string> ImportedIndex::CodesFor(const std::vector<bool>& kept,
                                                 const std::vector<int>& probes) {
    std::vector<std::string> codes(probes.size());
    if (fault_) return codes;
    std::size_t keptCount = 0;
    for (std::size_t i = 0; i < indexed_.size(); ++i) keptCount += kept[i] && indexed_[i].indexed;
    // Line numbers are 16-bit: a larger index cannot be built, and then no probe is matched.
    if (keptCount == 0 || keptCount > static_cast<std::size_t>(INT16_MAX)) return codes;
    LineIndex index;
    std::vector<int> lineOf;
    BuildKeptIndex(kept, index, lineOf);

    Matcher matcher(index);
    std::array<PositionHash, kMatchPlies> hashes{};
    std::array<BoardSnapshot, kMatchPlies> snapshots{};
    std::string work(kIndexWorkCapacity, '\0');
    MatchResult result;
    for (std::size_t p = 0; p < probes.size(); ++p) {
        ReplayRec rec;
        rec.OptionText = kGameOptions;
        rec.PlyLimit = kMatchPlies;
        rec.HashTable = hashes.data();
        rec.SnapshotTable = snapshots.data();
        rec.WorkText = work.data();
        rec.WorkCapacity = kIndexWorkCapacity;
        if (!ReplayMoveText(board_, lines_[probes[p]].notation, rec)) {
            if (rec.InternalFault) {
                fault_ = rec.InternalFault;
                return std::vector<std::string>(probes.size());
            }
            continue;
        }
        matcher.MatchGame(GamePositions{rec.PliesPlayed, hashes.data(), snapshots.data()}, result);
        if (result.found) codes[p] = lines_[lineOf[result.currentLine - 1]].head.substr(0, 3);
    }
    return codes;
}

}  // namespace kelmarix
