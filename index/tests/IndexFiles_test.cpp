// IndexFiles_test.cpp
#include "index/IndexFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files/tests/WorkFolder.h"

namespace kelmarix {
namespace {

// Checks how the two index files look on disk and how they are read back: records of fixed size
// with the low byte first, and text lines made of moves, a separator and a head. The sample record
// built here is encoded, appended to a buffer and compared after reading, so several tests share
// its values. Tests that need real files run in a working folder, the others in memory.
LineRecord SampleRecord() {
    LineRecord record;
    record.Depth = 3;
    // High and low byte differ, so a swapped byte order would show.
    record.LineNumber = 0x1234;
    record.Hashes[0] = 0xABCD;
    record.Hashes[1] = 0x0001;
    // The last hash slot, which pins down where the row of hashes ends.
    record.Hashes[59] = 0xFF00;
    return record;
}

TEST(IndexFilesTest, EncodesARecordLittleEndianFieldByField) {
    const LineRecordBytes bytes = EncodeLineRecord(SampleRecord());
    // Depth is at offset 0, the line number at 2, and hash n at 4 + 2 * n: slot 59 falls on 4 +
    // 118 = 122. The two bytes after it are zero.
    const std::pair<std::size_t, uint8_t> expected[] = {
        {0, 0x03}, {1, 0x00}, {2, 0x34},   {3, 0x12},   {4, 0xCD}, {5, 0xAB},
        {6, 0x01}, {7, 0x00}, {122, 0x00}, {123, 0xFF}, {124, 0},  {125, 0},
    };
    for (const auto& [offset, value] : expected) EXPECT_EQ(bytes[offset], value) << "offset " << offset;
    // Catches a stray value at an offset the table does not name.
    int nonZero = 0;
    for (uint8_t b : bytes) nonZero += b != 0;
    EXPECT_EQ(nonZero, 7);  // the bytes listed above that are not zero
    EXPECT_EQ(DecodeLineRecord(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())),
              SampleRecord());
}

TEST(IndexFilesTest, SplitsAnIndexLineAtItsFirstSeparator) {
    // The head contains a separator of its own, so splitting at the last one would cut it in two.
    // A line without any separator counts as moves alone, with an empty head.
    const std::string line = IndexLine("e4 e5 Nf3", "C40 King's knight >x");
    EXPECT_EQ(line, "e4 e5 Nf3 >C40 King's knight >x");
    EXPECT_EQ(IndexLineMoves(line), "e4 e5 Nf3");
    EXPECT_EQ(IndexLineHead(line), "C40 King's knight >x");
    EXPECT_EQ(IndexLineMoves("e4 e5"), "e4 e5");
    EXPECT_EQ(IndexLineHead("e4 e5"), "");
}

class IndexFilesReadTest : public testing::WorkFolderTest {};

TEST_F(IndexFilesReadTest, ReadsTheRecordsBackAndNoticesAPartialOne) {
    std::string bytes;
    AppendLineRecord(SampleRecord(), bytes);
    LineRecord second;
    second.Depth = 1;
    second.LineNumber = 2;
    AppendLineRecord(second, bytes);
    WriteFile("Kelmarix.NX2", bytes);
    auto file = ReadLineRecords("Kelmarix.NX2");
    ASSERT_TRUE(file.has_value());
    EXPECT_FALSE(file->partial);
    EXPECT_EQ(file->records, (std::vector<LineRecord>{SampleRecord(), second}));

    // 200 bytes hold the first record and a piece of the second: the whole record is still
    // returned and the flag reports the rest. A missing file is different and gives no value at
    // all.
    WriteFile("Kelmarix.NX2", bytes.substr(0, 200));
    file = ReadLineRecords("Kelmarix.NX2");
    ASSERT_TRUE(file.has_value());
    EXPECT_TRUE(file->partial);
    EXPECT_EQ(file->records.size(), 1u);
    EXPECT_FALSE(ReadLineRecords("Missing.NX2").has_value());
}

TEST_F(IndexFilesReadTest, ReadsIndexLinesEndedByCrLfOrLf) {
    // The third line has 604 characters and is cut to the limit. The cut part must not turn up as
    // a fourth line, since line numbers would then no longer match the records.
    WriteFile("Kelmarix.NX1", "b4 >A00 Polish\r\nb3 >A01 Larsen\nd4 >" + std::string(600, 'D') + "\r\n");
    const auto lines = ReadIndexLines("Kelmarix.NX1");
    ASSERT_TRUE(lines.has_value());
    ASSERT_EQ(lines->size(), 3u);
    EXPECT_EQ((*lines)[0], "b4 >A00 Polish");
    EXPECT_EQ((*lines)[1], "b3 >A01 Larsen");
    EXPECT_EQ((*lines)[2].size(), kMaxIndexLine);
    EXPECT_FALSE(ReadIndexLines("Missing.NX1").has_value());
}

TEST(IndexFilesTest, PathOfAnIndexFileInAFolder) {
    struct Row {
        const char* folder;
        std::string_view file;
        const char* path;
    };
    // A slash is added when the folder is not empty and does not already end in one; an empty
    // folder gives the bare name.
    const Row rows[] = {
        {"", kIndexTextFile, "Kelmarix.NX1"},
        {"eco", kIndexRecordFile, "eco/Kelmarix.NX2"},
        {"eco/", kIndexTextFile, "eco/Kelmarix.NX1"},
        {"/srv/index", kIndexRecordFile, "/srv/index/Kelmarix.NX2"},
        {".", kIndexTextFile, "./Kelmarix.NX1"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(IndexPathIn(row.folder, row.file), row.path) << "folder '" << row.folder << "'";
    }
}

// The index of another folder is read through its paths, not the working folder's files.
TEST_F(IndexFilesReadTest, ReadsTheIndexOfAnotherFolder) {
    // A different index in the working folder, so that a reader ignoring the folder would return
    // the wrong text.
    WriteFile("Kelmarix.NX1", "e4 >B00 here\r\n");
    std::filesystem::create_directory("elsewhere");
    WriteFile("elsewhere/Kelmarix.NX1", "d4 >A40 there\r\nc4 >A10 English\r\n");
    std::string bytes;
    AppendLineRecord(SampleRecord(), bytes);
    WriteFile("elsewhere/Kelmarix.NX2", bytes);

    const auto lines = ReadIndexLines(IndexPathIn("elsewhere", kIndexTextFile));
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(*lines, (std::vector<std::string>{"d4 >A40 there", "c4 >A10 English"}));
    const auto records = ReadLineRecords(IndexPathIn("elsewhere", kIndexRecordFile));
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(records->records, std::vector<LineRecord>{SampleRecord()});
    EXPECT_FALSE(ReadLineRecords(IndexPathIn("nowhere", kIndexRecordFile)).has_value());
}

}  // namespace
}  // namespace kelmarix
