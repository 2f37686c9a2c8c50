// The file layer: text lines in (LF or CR LF, long lines cut), text lines out (CR LF), byte files.
#include "files/FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/tests/WorkFolder.h"

namespace kelmarix {
namespace {

using FileSystem = testing::WorkFolderTest;

std::vector<std::string> ReadAll(const std::string& name, std::size_t maxChars) {
    TextLineReader reader;
    std::vector<std::string> lines;
    if (!reader.Open(name)) return {"<cannot open>"};
    std::string line;
    while (reader.ReadLine(line, maxChars)) lines.push_back(line);
    EXPECT_TRUE(reader.AtEnd());
    reader.Close();
    return lines;
}

TEST_F(FileSystem, TextLineReaderEndings) {
    struct Row {
        std::string name, content;
        std::size_t maxChars;
        std::vector<std::string> expected;
    };
    const std::vector<Row> rows = {
        {"lf", "a\nbb\n", 255, {"a", "bb"}},
        {"crlf", "a\r\nbb\r\n", 255, {"a", "bb"}},
        {"no final end", "a\r\nlast", 255, {"a", "last"}},
        {"empty lines", "\r\n\n x \r\n", 255, {"", "", " x "}},
        {"empty file", "", 255, {}},
        {"long lines cut", "abcdefgh\r\nxy\r\n123456\n", 4, {"abcd", "xy", "1234"}},
        {"8-bit text", "\xe9l\xe8ve\r\n", 255, {"\xe9l\xe8ve"}},
        {"lone CR ends a line", "a\rb\n", 255, {"a", "b"}},
        {"lone CR line ends", "a\rbb\r", 255, {"a", "bb"}},
        {"lone CR then empty line", "a\r\rb", 255, {"a", "", "b"}},
        {"LF CR is two ends", "a\n\rb", 255, {"a", "", "b"}},
        {"mixed ends", "a\r\nb\rc\nd", 255, {"a", "b", "c", "d"}},
        {"lone CR past the buffer", "abcdef\rgh", 4, {"abcd", "gh"}},
        {"CR just past the buffer", "abcd\r\nabcde\r\nab\r", 4, {"abcd", "abcd", "ab"}},
        {"a line far longer than the buffer", std::string(1 << 20, 'x') + "\r\nend", 8, {"xxxxxxxx", "end"}},
        // The file is read 64 KiB at a time: a CR LF can be split between two reads.
        {"CR LF across two reads", std::string((1 << 16) - 1, 'x') + "\r\nend\r\n", 8, {"xxxxxxxx", "end"}},
        {"CR ending a read, then a line", std::string((1 << 16) - 1, 'x') + "\rend", 8, {"xxxxxxxx", "end"}},
    };
    for (const Row& row : rows) {
        WriteFile("in.txt", row.content);
        EXPECT_EQ(ReadAll("in.txt", row.maxChars), row.expected) << row.name;
    }
}

// A line cut to its buffer still tells its true end: its last characters are kept beside it.
TEST_F(FileSystem, TextLineReaderKeepsTheTailOfACutLine) {
    struct Row {
        const char* name;
        std::string content;
        std::size_t maxChars;
        bool cut;
        std::string tail;
    };
    const std::string ending = " 1-0";
    const Row rows[] = {
        {"short line", "1.e4 1-0\r\nnext", 255, false, "1.e4 1-0"},
        {"cut line", "1.e4 {" + std::string(1000, 'x') + "}" + ending + "\nnext", 16, true,
         std::string(11, 'x') + "}" + ending},
        {"cut across blocks", std::string(200000, 'y') + ending + "\rnext", 8, true,
         std::string(12, 'y') + ending},
        {"exactly the buffer", "abcd\nnext", 4, false, "abcd"},
    };
    for (const Row& row : rows) {
        WriteFile("in.txt", row.content);
        TextLineReader reader;
        ASSERT_TRUE(reader.Open("in.txt"));
        std::string line;
        ASSERT_TRUE(reader.ReadLine(line, row.maxChars)) << row.name;
        EXPECT_EQ(line, row.content.substr(0, std::min(row.maxChars, line.size()))) << row.name;
        EXPECT_EQ(reader.LineWasCut(), row.cut) << row.name;
        EXPECT_EQ(reader.LineTail(), row.tail) << row.name;
        ASSERT_TRUE(reader.ReadLine(line, row.maxChars)) << row.name;
        EXPECT_EQ(line, "next") << row.name;
        EXPECT_FALSE(reader.LineWasCut()) << row.name;
    }
}

TEST_F(FileSystem, TextLineReaderOpenFailures) {
    TextLineReader reader;
    EXPECT_FALSE(reader.Open("missing.txt"));
    std::filesystem::create_directory("dir");
    EXPECT_FALSE(reader.Open("dir"));
    std::string line = "x";
    EXPECT_FALSE(reader.ReadLine(line, 10));
    EXPECT_TRUE(reader.AtEnd());
}

TEST_F(FileSystem, TextFileWriterRewriteAndAppend) {
    TextFileWriter writer;
    ASSERT_EQ(writer.Open("out.txt", TextFileWriter::Mode::Rewrite), 0);
    EXPECT_TRUE(writer.IsOpen());
    EXPECT_EQ(writer.WriteLine("[Event \"x\"]"), 0);
    EXPECT_EQ(writer.Write("1.e4"), 0);
    EXPECT_EQ(writer.WriteLine(" e5"), 0);
    EXPECT_EQ(writer.Close(), 0);
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(ReadFileBytes("out.txt").value_or("?"), "[Event \"x\"]\r\n1.e4 e5\r\n");

    ASSERT_EQ(writer.Open("out.txt", TextFileWriter::Mode::Append), 0);
    EXPECT_EQ(writer.WriteLine("more"), 0);
    EXPECT_EQ(writer.Close(), 0);
    EXPECT_EQ(ReadFileBytes("out.txt").value_or("?"), "[Event \"x\"]\r\n1.e4 e5\r\nmore\r\n");

    ASSERT_EQ(writer.Open("out.txt", TextFileWriter::Mode::Rewrite), 0);
    EXPECT_EQ(writer.Close(), 0);
    EXPECT_EQ(ReadFileBytes("out.txt").value_or("?"), "");

    ASSERT_EQ(writer.Open("new.txt", TextFileWriter::Mode::Append), 0);
    EXPECT_EQ(writer.Close(), 0);
    EXPECT_EQ(FileSizeOf("new.txt"), std::uintmax_t{0});
}

TEST_F(FileSystem, TextFileWriterFailures) {
    TextFileWriter writer;
    EXPECT_NE(writer.Open("missing/out.txt", TextFileWriter::Mode::Rewrite), 0);
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_NE(writer.WriteLine("x"), 0);
    std::filesystem::create_directory("dir");
    EXPECT_NE(writer.Open("dir", TextFileWriter::Mode::Append), 0);
}

TEST_F(FileSystem, ByteFiles) {
    const std::string bytes("\x00\x01\xff\r\n", 5);
    EXPECT_EQ(WriteFileBytes("Kelmarix.NX3", bytes), 0);
    EXPECT_EQ(ReadFileBytes("Kelmarix.NX3").value_or(""), bytes);
    EXPECT_EQ(FileSizeOf("Kelmarix.NX3"), std::uintmax_t{5});
    EXPECT_TRUE(CanOpenForReading("Kelmarix.NX3"));

    EXPECT_EQ(RenameFile("Kelmarix.NX3", "copy.bin"), 0);
    EXPECT_FALSE(ReadFileBytes("Kelmarix.NX3").has_value());
    EXPECT_EQ(ReadFileBytes("copy.bin").value_or(""), bytes);

    EXPECT_EQ(WriteFileBytes("other.bin", "x"), 0);
    EXPECT_EQ(RenameFile("other.bin", "copy.bin"), 0);  // replaces the target
    EXPECT_EQ(ReadFileBytes("copy.bin").value_or(""), "x");

    EXPECT_NE(RenameFile("absent", "x"), 0);
    EXPECT_NE(WriteFileBytes("missing/x.bin", "x"), 0);
    EXPECT_FALSE(FileSizeOf("absent").has_value());
    std::filesystem::create_directory("dir");
    EXPECT_FALSE(FileSizeOf("dir").has_value());
    EXPECT_FALSE(ReadFileBytes("dir").has_value());
    EXPECT_FALSE(CanOpenForReading("dir"));
    EXPECT_FALSE(CanOpenForReading(""));
}

}  // namespace
}  // namespace kelmarix
