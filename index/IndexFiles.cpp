// IndexFiles.cpp
// Records are serialised field by field in little-endian order, so the file layout does not depend
// on the compiler's struct layout or the machine's byte order.
#include "index/IndexFiles.h"

#include <filesystem>

#include "files/FileSystem.h"

namespace kelmarix {
namespace {

// Turns index records and index lines into their file form and back, and reads both index files.
// Encoding and decoding walk the same offsets (depth at 0, line number at 2, sixty hashes from 4,
// the reserved word at 124), so a change to one side must be made to the other. Reading takes in
// the whole file and cuts it into lines or records; whether the records are usable is a separate
// check that needs the line count. No state is kept between calls.
void PutWord(uint8_t* out, uint16_t value) {
    out[0] = static_cast<uint8_t>(value & 0xFF);
    out[1] = static_cast<uint8_t>(value >> 8);
}

uint16_t GetWord(std::string_view bytes, std::size_t offset) {
    // The bytes pass through uint8_t first: where char is signed, a low byte of 0x80 or more would
    // otherwise extend its sign over the high byte. Bytes 34 12 give 0x1234.
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[offset]) |
                                 (static_cast<uint8_t>(bytes[offset + 1]) << 8));
}

}  // namespace

LineRecordBytes EncodeLineRecord(const LineRecord& record) {
    LineRecordBytes bytes{};
    PutWord(&bytes[0], static_cast<uint16_t>(record.Depth));
    PutWord(&bytes[2], static_cast<uint16_t>(record.LineNumber));
    for (int n = 0; n < kIndexedPlies; ++n) PutWord(&bytes[4 + 2 * n], record.Hashes[n]);
    PutWord(&bytes[4 + 2 * kIndexedPlies], record.Reserved);
    return bytes;
}

void AppendLineRecord(const LineRecord& record, std::string& out) {
    const LineRecordBytes bytes = EncodeLineRecord(record);
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

LineRecord DecodeLineRecord(std::string_view bytes) {
    LineRecord record;
    record.Depth = static_cast<int16_t>(GetWord(bytes, 0));
    record.LineNumber = static_cast<int16_t>(GetWord(bytes, 2));
    for (int n = 0; n < kIndexedPlies; ++n) record.Hashes[n] = GetWord(bytes, 4 + 2 * n);
    record.Reserved = GetWord(bytes, 4 + 2 * kIndexedPlies);
    return record;
}

std::string IndexLine(std::string_view moves, std::string_view head) {
    std::string line;
    line.reserve(moves.size() + kMovesHeadSeparator.size() + head.size());
    line.append(moves).append(kMovesHeadSeparator).append(head);
    return line;
}

std::string_view IndexLineMoves(std::string_view line) {
    return line.substr(0, line.find(kMovesHeadSeparator));
}

std::string_view IndexLineHead(std::string_view line) {
    const std::size_t at = line.find(kMovesHeadSeparator);
    return at == std::string_view::npos ? std::string_view() : line.substr(at + kMovesHeadSeparator.size());
}

std::string IndexPathIn(std::string_view folder, std::string_view fileName) {
    if (folder.empty()) return std::string(fileName);
    return (std::filesystem::path(folder) / fileName).string();
}

std::optional<std::vector<std::string>> ReadIndexLines(std::string_view name) {
    const std::optional<std::string> bytes = ReadFileBytes(name);
    if (!bytes) return std::nullopt;
    std::vector<std::string> lines;
    const std::string_view text = *bytes;
    std::size_t pos = 0;
    // A line feed at the very end starts no further line, so "a\r\nb\r\n" gives two lines and an
    // empty file gives none.
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line.substr(0, kMaxIndexLine));
        pos = end + 1;
    }
    return lines;
}

std::optional<LineRecordFile> ReadLineRecords(std::string_view name) {
    const std::optional<std::string> bytes = ReadFileBytes(name);
    if (!bytes) return std::nullopt;
    LineRecordFile file;
    const std::string_view data = *bytes;
    file.records.reserve(data.size() / kLineRecordSize);
    // Only whole records are decoded: 300 bytes give the records at 0 and 126, and the 48 bytes
    // left over set partial.
    for (std::size_t at = 0; at + kLineRecordSize <= data.size(); at += kLineRecordSize) {
        file.records.push_back(DecodeLineRecord(data.substr(at, kLineRecordSize)));
    }
    file.partial = data.size() % kLineRecordSize != 0;
    return file;
}

int FirstUnusableRecord(const std::vector<LineRecord>& records, int lineCount) {
    for (std::size_t j = 0; j < records.size(); ++j) {
        const LineRecord& record = records[j];
        // Depth counts elements of Hashes and LineNumber picks a line text, so a value outside
        // these ranges would lead past the end of either. Positions are counted from 1, which
        // leaves 0 free to mean that no record failed, as with an empty list.
        if (record.Depth < 1 || record.Depth > kIndexedPlies) return static_cast<int>(j + 1);
        if (record.LineNumber < 1 || record.LineNumber > lineCount) return static_cast<int>(j + 1);
    }
    return 0;
}

}  // namespace kelmarix
