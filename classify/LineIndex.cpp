// LineIndex.cpp
#include "classify/LineIndex.h"

#include <algorithm>

#include "console/FileSystem.h"
#include "console/FolderLock.h"
#include "console/Termination.h"

namespace kelmarix {
namespace {

[[noreturn]] void IndexFileMissing(Console& console, std::string_view message) {
    console.NewLine();
    console.Write(message);
    console.NewLine();
    EndProgram(console, 0);
}

// Every line of Kelmarix.NX1 up to the end of the file, kept to 2500 characters; an empty file gives
// one empty line.
void LoadLineTexts(Console& console, std::string_view folder, LineIndex& index) {
    console.Write(" Loading index 1");
    console.NewLine();
    TextLineReader file;
    if (!file.Open(IndexPathIn(folder, kIndexTextFile))) {
        IndexFileMissing(console, " Index file (1) from Phase II missing");
    }
    index.LineTexts.clear();
    std::string line;
    do {
        file.ReadLine(line, kIndexLineReadChars);
        // Line numbers are 16-bit; a file with more lines than that cannot pair with any record file.
        if (index.LineTexts.size() >= static_cast<std::size_t>(INT16_MAX)) break;
        index.LineTexts.push_back(line);
    } while (!file.AtEnd());
    file.Close();
    index.LineCount = static_cast<int16_t>(index.LineTexts.size());
    console.NewLine();
    console.Write(" " + std::to_string(index.LineCount) + " index items read");
    console.NewLine();
}

// One 126-byte record per index line, in file order; the file must end exactly after the last.
void LoadLineRecords(Console& console, std::string_view folder, LineIndex& index) {
    const std::optional<std::string> bytes = ReadFileBytes(IndexPathIn(folder, kIndexRecordFile));
    if (!bytes) IndexFileMissing(console, " Index file (2) from Phase II missing");
    index.LineRecords.clear();
    index.LineRecords.reserve(index.LineCount);
    const std::string_view file(*bytes);
    std::size_t at = 0;
    for (int i = 1; i <= index.LineCount; ++i) {
        if (file.size() - at < kLineRecordSize) Terminate(console, "Bad index (2) ref: 4398");
        index.LineRecords.push_back(DecodeLineRecord(file.substr(at, kLineRecordSize)));
        at += kLineRecordSize;
        const bool atEnd = at == file.size();
        if (i < index.LineCount && atEnd) Terminate(console, "ndx1<>ndx2 ref: 4399");
        if (i == index.LineCount && !atEnd) Terminate(console, "ndx1<>ndx2 (2) ref: 4400");
    }
    // A record whose depth or line number is out of range would lead matching outside the index.
    if (FirstUnusableRecord(index) != 0) Terminate(console, "Bad index (2) ref: 4398");
}

}  // namespace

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

// The entries come in ascending position; two stable counting passes, on the low and then the high
// byte of the hash, order them by hash and keep the positions ascending within a hash.
void BuildPlyLookup(LineIndex& index) {
    std::vector<PlyLookupEntry> scratch;
    for (int n = 1; n <= kMatchPlies; ++n) {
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
    for (int j = 1; j <= static_cast<int>(index.LineRecords.size()); ++j) {
        const LineRecord& record = index.Record(j);
        if (record.Depth < 1 || record.Depth > kMatchPlies) return j;
        if (record.LineNumber < 1 || record.LineNumber > index.LineCount) return j;
    }
    return 0;
}

int PrepareLineIndex(LineIndex& index) {
    const int plyLimit = BuildDepthTable(index);
    BuildPlyLookup(index);
    index.Positions = StoreLinePositions(index.LineTexts);
    return plyLimit;
}

int LoadLineIndex(Console& console, std::string_view folder, LineIndex& index) {
    {
        // Phase II puts both files in place under the folder's lock, so that the pair read here is
        // one build's.
        FolderLock pair(folder, FolderLock::Kind::Shared);
        LoadLineTexts(console, folder, index);
        LoadLineRecords(console, folder, index);
    }
    const int plyLimit = PrepareLineIndex(index);
    if (index.Positions.fault) Terminate(console, index.Positions.fault.message);
    return plyLimit;
}

}  // namespace kelmarix
