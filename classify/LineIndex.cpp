// LineIndex.cpp
#include "classify/LineIndex.h"

#include <algorithm>
#include <array>
#include <future>
#include <utility>

#include "base/WorkShares.h"

namespace kelmarix {

int BuildDepthTable(LineIndex& index) {
    index.DepthTable.fill(0);
    for (int n = kMatchPlies; n >= 1; --n) {
        int16_t count = 0;
        for (const LineRecord& record : index.LineRecords) {
            if (record.Hashes[n - 1] == 0) break;
            ++count;
        }
        index.DepthTable[n] = count;
    }
    return kMatchPlies;
}

namespace {

constexpr std::size_t kLinesPerLookupShare = 2048;
constexpr std::size_t kMaxLookupShares = 4;

// The lookup of ply n and the bits of the hashes it has. The entries come in ascending position; two
// stable counting passes, on the low and then the high byte of the hash, order them by hash and keep
// the positions ascending within a hash.
void BuildLookupOfPly(LineIndex& index, int n, std::vector<PlyLookupEntry>& scratch) {
    std::vector<PlyLookupEntry>& entries = index.PlyLookup[n];
    entries.clear();
    entries.reserve(index.DepthTable[n]);
    for (int j = 1; j <= index.DepthTable[n]; ++j) {
        entries.push_back({index.Record(j).Hashes[n - 1], static_cast<uint16_t>(j)});
    }
    scratch.resize(entries.size());
    for (const int shift : {0, 8}) {
        std::array<std::size_t, 257> start{};
        for (const PlyLookupEntry& e : entries) ++start[((e.hash >> shift) & 0xFF) + 1];
        for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
        for (const PlyLookupEntry& e : entries) scratch[start[(e.hash >> shift) & 0xFF]++] = e;
        entries.swap(scratch);
    }
    std::vector<std::uint64_t>& bits = index.PlyHashBits[n];
    bits.assign((std::size_t{1} << 16) / 64, 0);
    for (const PlyLookupEntry& e : entries) bits[e.hash >> 6] |= std::uint64_t{1} << (e.hash & 63);
}

}  // namespace

// The plies are independent: a few threads take every so many plies each, the deep ones being short.
void BuildPlyLookup(LineIndex& index) {
    const std::size_t shares =
        ShareCount(static_cast<std::size_t>(index.DepthTable[1]), kLinesPerLookupShare, kMaxLookupShares);
    RunShares(shares, shares, [&](std::size_t share, std::size_t, std::size_t) {
        std::vector<PlyLookupEntry> scratch;
        for (int n = 1 + static_cast<int>(share); n <= kMatchPlies; n += static_cast<int>(shares)) {
            BuildLookupOfPly(index, n, scratch);
        }
    });
}

void BuildCondensedTable(LineIndex& index) {
    index.CondensedTable.assign(kCondensedWords, 0);
    index.RowWidth = index.LineCount > 0 ? static_cast<int16_t>(kCondensedWords / index.LineCount) : 0;
    const int plies = std::min<int>(index.RowWidth, kMatchPlies);
    for (int i = 1; i <= index.LineCount; ++i) {
        const LineRecord& record = index.Record(i);
        std::copy_n(record.Hashes.begin(), plies, index.CondensedTable.begin() + (i - 1) * index.RowWidth);
    }
}

int FirstUnusableRecord(const LineIndex& index) {
    return FirstUnusableRecord(index.LineRecords, index.LineCount);
}

// The lookups come from the records and the stored positions from the texts: both are made at once,
// the lookups on a thread of their own.
int PrepareLineIndex(LineIndex& index) {
    const int plyLimit = BuildDepthTable(index);
    std::future<void> lookup = StartWork([&index] { BuildPlyLookup(index); });
    index.Positions = StoreLinePositions(index.LineTexts);
    lookup.get();
    return plyLimit;
}

int PrepareLineIndex(LineIndex& index, IndexFilePair files) {
    index.LineCount = files.LineCount;
    index.LineTexts = std::move(files.LineTexts);
    index.LineRecords = std::move(files.LineRecords);
    return PrepareLineIndex(index);
}

}  // namespace kelmarix
