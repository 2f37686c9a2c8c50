// LineIndex.h
// The index of Phase II in memory, as classification searches it: the Kelmarix.NX1 line texts by
// line number, the LineRecords in Kelmarix.NX2 order (deepest lines first), the depth table, and per
// ply a lookup of the records by hash, so that the lines whose position after ply n has a given hash
// are found without scanning every record.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chess/PositionHash.h"
#include "classify/LinePositions.h"
#include "index/IndexFiles.h"

namespace kelmarix {

inline constexpr int kMatchPlies = kIndexedPlies;  // plies replayed and matched per game
inline constexpr int kCondensedWords = 32767;      // words of the condensed hash table

// One record of a ply's lookup: record position j (from 1) of LineRecords and its hash at that ply.
struct PlyLookupEntry {
    PositionHash hash = 0;
    uint16_t position = 0;
    friend bool operator<(const PlyLookupEntry& a, const PlyLookupEntry& b) {
        return a.hash != b.hash ? a.hash < b.hash : a.position < b.position;
    }
};

struct LineIndex {
    int16_t LineCount = 0;
    std::vector<std::string> LineTexts;   // element k - 1: the text of Kelmarix.NX1 line k
    std::vector<LineRecord> LineRecords;  // element j - 1: the j-th record in file order
    // Element n (1..60): how many leading LineRecords reach ply n; element 61 stays 0.
    std::array<int16_t, kMatchPlies + 2> DepthTable{};
    // Element n (1..60): the entries of LineRecords 1..DepthTable[n], ordered by hash, then position.
    std::array<std::vector<PlyLookupEntry>, kMatchPlies + 1> PlyLookup;

    // Element n (1..60): a bit for every hash that some entry of PlyLookup[n] has, so that a ply whose
    // hash no line has is passed over without searching the lookup.
    std::array<std::vector<std::uint64_t>, kMatchPlies + 1> PlyHashBits;

    // The Hash option: 32767 words, row i holding LineRecords[i].Hashes[1..RowWidth]; empty without it.
    std::vector<PositionHash> CondensedTable;
    int16_t RowWidth = 0;

    // The positions of every line, for confirming candidates (StoreLinePositions of LineTexts).
    LinePositionStore Positions;

    const std::string& LineText(int lineNumber) const { return LineTexts[lineNumber - 1]; }
    const LineRecord& Record(int position) const { return LineRecords[position - 1]; }
};

// Fills DepthTable: for each ply n, the count of leading records, up to the first whose hash at ply n
// is 0, that reach ply n. Returns the ply limit for replaying games, which is always 60.
int BuildDepthTable(LineIndex& index);
// True when some record of ply n's lookup has hash h.
inline bool MayHaveHash(const LineIndex& index, int n, PositionHash h) {
    const std::vector<std::uint64_t>& bits = index.PlyHashBits[n];
    return (bits[h >> 6] >> (h & 63)) & 1;
}

// Builds the per-ply lookup, and its bits of hashes, from the records and the depth table.
void BuildPlyLookup(LineIndex& index);
// The Hash option: fills CondensedTable and RowWidth.
void BuildCondensedTable(LineIndex& index);

// Checks that every record can be used: a depth of 1..60 and a line number of 1..LineCount.
// Returns the position of the first record that cannot, or 0.
int FirstUnusableRecord(const LineIndex& index);

// Builds the depth table and the lookup, and stores the positions of every line: what an index needs
// once its line texts and records are in place. Returns the ply limit (60). An internal fault met
// while the lines are replayed is kept in Positions.fault.
int PrepareLineIndex(LineIndex& index);

// Replaces the index with the lines and records of an index file pair and prepares it.
int PrepareLineIndex(LineIndex& index, IndexFilePair files);

}  // namespace kelmarix
