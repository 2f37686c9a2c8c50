// IndexFiles.h
// The two index files that the index build writes and classification reads back. Kelmarix.NX1 is
// text, one line per master line: the filtered moves, " >", the head, ended by CR LF. Kelmarix.NX2
// holds one 126-byte LineRecord per master line, little-endian, deepest lines first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chess/PositionHash.h"

namespace kelmarix {

inline constexpr std::string_view kIndexTextFile = "Kelmarix.NX1";
inline constexpr std::string_view kIndexRecordFile = "Kelmarix.NX2";
inline constexpr int kIndexedPlies = 60;  // plies hashed per master line
inline constexpr std::size_t kLineRecordSize = 126;
inline constexpr std::size_t kMaxIndexLine = 512;  // 255 moves + " >" + 255 head
inline constexpr std::string_view kMovesHeadSeparator = " >";

// One record of Kelmarix.NX2.
struct LineRecord {
    int16_t Depth = 0;                                 // plies indexed, 1..60
    int16_t LineNumber = 0;                            // line of Kelmarix.NX1 (= master entry number), from 1
    std::array<PositionHash, kIndexedPlies> Hashes{};  // element n - 1: after ply n; 0 beyond Depth
    uint16_t Reserved = 0;
    bool operator==(const LineRecord&) const = default;
};

using LineRecordBytes = std::array<uint8_t, kLineRecordSize>;

LineRecordBytes EncodeLineRecord(const LineRecord& record);
// Appends the 126 bytes of the record to out.
void AppendLineRecord(const LineRecord& record, std::string& out);
// Reads one record from the first 126 bytes of bytes (which must hold at least that many).
LineRecord DecodeLineRecord(std::string_view bytes);

// One Kelmarix.NX1 line: moves, " >", head.
std::string IndexLine(std::string_view moves, std::string_view head);
// The parts of an index line around its first " >"; without one, the whole line is the move part
// and the head is empty.
std::string_view IndexLineMoves(std::string_view line);
std::string_view IndexLineHead(std::string_view line);

// The path of an index file (kIndexTextFile, kIndexRecordFile) in the given folder; an empty folder
// is the working folder, where the index build leaves the files.
std::string IndexPathIn(std::string_view folder, std::string_view fileName);

// Reads the lines of an index text file (CR LF or LF ends, each line kept to 512 characters);
// nothing when the file cannot be read.
std::optional<std::vector<std::string>> ReadIndexLines(std::string_view name);

// Reads the records of an index record file. Nothing when the file cannot be read; partial is set
// when its size is not a whole number of records (the records before the partial one are returned).
struct LineRecordFile {
    std::vector<LineRecord> records;
    bool partial = false;
};
std::optional<LineRecordFile> ReadLineRecords(std::string_view name);

// The two files read back as classification reads them.
inline constexpr std::size_t kIndexLineReadChars = 2500;  // characters kept of a Kelmarix.NX1 line

struct IndexFilePair {
    int16_t LineCount = 0;
    std::vector<std::string> LineTexts;   // element k - 1: the text of Kelmarix.NX1 line k
    std::vector<LineRecord> LineRecords;  // element j - 1: the j-th record in file order
};

// Checks that every record can be used: a depth of 1..60 and a line number of 1..lineCount.
// Returns the position (from 1) of the first record that cannot, or 0.
int FirstUnusableRecord(const std::vector<LineRecord>& records, int lineCount);

}  // namespace kelmarix
