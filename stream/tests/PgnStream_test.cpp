// The streaming reader: plain, gzip and zstd input decoded, games cut where the game file reader cuts
// them, every byte kept.
#include "stream/PgnStream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "classify/tests/Compressed.h"
#include "console/ScriptedConsole.h"
#include "files/tests/WorkFolder.h"
#include "pgn/GameFile.h"
#include "stream/RawGameText.h"

namespace kelmarix {
namespace {

namespace fs = std::filesystem;

const fs::path kShared = KELMARIX_SHARED_DATA;

using testing::Gzip;
using testing::Pzstd;
using testing::SeekableZstd;
using testing::SkippableFrame;
using testing::Zstd;

struct Piece {
    PieceKind kind;
    std::string bytes;
    bool operator==(const Piece&) const = default;
};

std::string KindName(PieceKind kind) {
    switch (kind) {
        case PieceKind::Game:
            return "Game";
        case PieceKind::NotTerminated:
            return "NotTerminated";
        case PieceKind::Between:
            return "Between";
        case PieceKind::LongGameStart:
            return "LongGameStart";
        case PieceKind::LongGameRest:
            return "LongGameRest";
    }
    return "?";
}

std::string Describe(const std::vector<Piece>& pieces) {
    std::string text;
    for (const Piece& piece : pieces) {
        text += KindName(piece.kind) + "(" + std::to_string(piece.bytes.size()) + ") ";
    }
    return text;
}

class PgnStreamTest : public testing::WorkFolderTest {
  protected:
    // The decoded bytes of the file, or the error.
    static std::string ReadWhole(const std::string& name, std::string& error) {
        InputStream input;
        std::string bytes;
        if (!input.Open(name, error)) return bytes;
        while (input.Read(bytes, 1000, error)) {
        }
        return bytes;
    }

    static std::vector<Piece> Split(const std::string& name, std::size_t maxGameBytes, std::string& error) {
        InputStream input;
        std::vector<Piece> pieces;
        if (!input.Open(name, error)) return pieces;
        GameSplitter splitter(input, maxGameBytes);
        RawPiece piece;
        while (splitter.Next(piece, error)) pieces.push_back({piece.kind, piece.bytes});
        return pieces;
    }

    static std::vector<Piece> SplitText(std::string_view content,
                                        std::size_t maxGameBytes = kMaxStreamedGameBytes) {
        WriteFile("in.pgn", content);
        std::string error;
        std::vector<Piece> pieces = Split("in.pgn", maxGameBytes, error);
        EXPECT_EQ(error, "");
        return pieces;
    }
};

TEST(PgnStream, CompressionFromTheFirstBytes) {
    struct Row {
        std::string bytes;
        Compression expected;
    };
    const std::vector<Row> rows = {
        {"\x1f\x8b\x08\x00", Compression::Gzip},
        {std::string("\x28\xb5\x2f\xfd\x00", 5), Compression::Zstd},
        {"[Event", Compression::None},
        {"\x1f", Compression::None},
        {"\x28\xb5\x2f", Compression::None},
        {"", Compression::None},
        {std::string("\x50\x2a\x4d\x18\x04\0\0\0", 8), Compression::Zstd},  // pzstd
        {std::string("\x5e\x2a\x4d\x18", 4), Compression::Zstd},            // a seek table first
        {std::string("\x5f\x2a\x4d\x18", 4), Compression::Zstd},
        {std::string("\x60\x2a\x4d\x18", 4), Compression::None},
        {std::string("\x4f\x2a\x4d\x18", 4), Compression::None},
        {"\x50\x2a\x4d", Compression::None},
        {"BZh91AY&SY\xec", Compression::Unreadable},
        {"BZh1\x17\x72\x45\x38\x50\x90", Compression::Unreadable},  // bzip2 of nothing
        {"BZh0"
         "1AY&SY",
         Compression::None},
        {"BZh91AY&S", Compression::None},
        {"BZh is a word", Compression::None},
        {std::string("\xfd"
                     "7zXZ\0\0\x04",
                     8),
         Compression::Unreadable},
        {std::string("\x5d\0\0\x80\0", 5), Compression::Unreadable},
        {"\x04\x22\x4d\x18\x64", Compression::Unreadable},
        {"\x02\x21\x4c\x18", Compression::Unreadable},
        {"LZIP\x01", Compression::Unreadable},
        {std::string("\x89LZO\0\r\n\x1a\n", 9), Compression::Unreadable},
        {"\x1f\x9d\x90", Compression::Unreadable},
        {"7z\xbc\xaf\x27\x1c", Compression::Unreadable},
        {"PK\x03\x04", Compression::Unreadable},
        {"] [Event", Compression::None},
    };
    for (const Row& row : rows) EXPECT_EQ(DetectCompression(row.bytes), row.expected) << row.bytes;
}

TEST_F(PgnStreamTest, GamesCutAtTheirTerminatorLines) {
    using K = PieceKind;
    struct Row {
        const char* name;
        std::string input;
        std::vector<Piece> expected;
    };
    const std::vector<Row> rows = {
        {"two games, LF",
         "[Event \"a\"]\n\n1.e4 e5 1-0\n\n[Event \"b\"]\n1.d4 *\n",
         {{K::Game, "[Event \"a\"]\n\n1.e4 e5 1-0\n"}, {K::Game, "\n[Event \"b\"]\n1.d4 *\n"}}},
        {"CR LF, empty lines after the last game",
         "[Event \"a\"]\r\n1.e4 1-0\r\n\r\n \r\n",
         {{K::Game, "[Event \"a\"]\r\n1.e4 1-0\r\n"}, {K::Between, "\r\n \r\n"}}},
        {"a CR alone ends a line; the last line without its end",
         "[E \"x\"]\r1.e4 1-0\r[E \"y\"]\r1.d4 0-1",
         {{K::Game, "[E \"x\"]\r1.e4 1-0\r"}, {K::Game, "[E \"y\"]\r1.d4 0-1"}}},
        {"a lone CR, then an LF later in the same read",
         "[E \"x\"]\r1.e4 1-0\r[E \"y\"]\n1.d4 0-1\n",
         {{K::Game, "[E \"x\"]\r1.e4 1-0\r"}, {K::Game, "[E \"y\"]\n1.d4 0-1\n"}}},
        {"a lone CR inside a game, its terminator line ended by an LF",
         "1.e4 e5\r1-0\n[E \"y\"]\r\n1.d4 *\n",
         {{K::Game, "1.e4 e5\r1-0\n"}, {K::Game, "[E \"y\"]\r\n1.d4 *\n"}}},
        {"a tag line never ends a game",
         "[Result \"1-0\"]\n1.e4 1-0\n",
         {{K::Game, "[Result \"1-0\"]\n1.e4 1-0\n"}}},
        {"a result followed by a full stop is no terminator",
         "1.e4 1-0.\n1.d4 0-1\n",
         {{K::Game, "1.e4 1-0.\n1.d4 0-1\n"}}},
        {"blanks and tabs after the terminator",
         "1.e4 e5 1/2-1/2 \t \n1.c4 (1-0)\t\n",
         {{K::Game, "1.e4 e5 1/2-1/2 \t \n"}, {K::Game, "1.c4 (1-0)\t\n"}}},
        {"a terminator alone on its line, after a tab", "1.e4 e5\n\t*\n", {{K::Game, "1.e4 e5\n\t*\n"}}},
        {"a word of eight characters ending like a result is no terminator",
         "1.e4 abcde1-0\n1.d4 1-0\n",
         {{K::Game, "1.e4 abcde1-0\n1.d4 1-0\n"}}},
        {"8-bit results",
         "1.e4 \xBD-\xBD\n1.d4 \xAB-\xBB\n",
         {{K::Game, "1.e4 \xBD-\xBD\n"}, {K::Game, "1.d4 \xAB-\xBB\n"}}},
        {"the input ends inside a game",
         "[E \"x\"]\n1.e4 1-0\n[E \"y\"]\n1.e4 e5\n\n",
         {{K::Game, "[E \"x\"]\n1.e4 1-0\n"}, {K::NotTerminated, "[E \"y\"]\n1.e4 e5\n\n"}}},
        {"only empty lines", "\n \n\t\r\n", {{K::Between, "\n \n\t\r\n"}}},
        {"nothing", "", {}},
    };
    for (const Row& row : rows) {
        const std::vector<Piece> pieces = SplitText(row.input);
        EXPECT_EQ(pieces, row.expected) << row.name << ": " << Describe(pieces);
    }
}

// A CR LF split between two blocks of the input stays one line end.
TEST_F(PgnStreamTest, LineEndAcrossBlocks) {
    std::string game = "[Event \"a\"]\r\n1.e4 e5 {";
    game += std::string(kStreamBlockBytes - game.size() - 6, 'x');
    game += "} 1-0\r\n";
    ASSERT_EQ(game.find('\r', 20), kStreamBlockBytes - 1);
    const std::string next = "[Event \"b\"]\r\n1.d4 0-1\r\n";
    const std::vector<Piece> pieces = SplitText(game + next);
    const std::vector<Piece> expected = {{PieceKind::Game, game}, {PieceKind::Game, next}};
    EXPECT_EQ(pieces, expected) << Describe(pieces);
}

// A game over the limit comes in parts that together are the game; the next game is whole again.
TEST_F(PgnStreamTest, LongGameInParts) {
    std::string longGame = "[Event \"long\"]\n1.e4 e5\n";
    while (longGame.size() < 3 * kStreamBlockBytes) longGame += "{ a comment line of the long game }\n";
    longGame += "2.Nf3 1-0\n";
    const std::string next = "[Event \"b\"]\n1.d4 0-1\n";
    const std::vector<Piece> pieces = SplitText(longGame + next, kStreamBlockBytes / 2);
    ASSERT_GE(pieces.size(), 3u) << Describe(pieces);
    EXPECT_EQ(pieces.front().kind, PieceKind::LongGameStart);
    std::string joined;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (i > 0) {
            EXPECT_EQ(pieces[i].kind, PieceKind::LongGameRest) << i;
        }
        joined += pieces[i].bytes;
    }
    EXPECT_EQ(joined, longGame);
    EXPECT_EQ(pieces.back(), (Piece{PieceKind::Game, next}));
}

// A long line without any line end is handed on in parts as well: memory stays bounded.
TEST_F(PgnStreamTest, LongLineWithoutEnd) {
    const std::string content = "[Event \"x\"]\n1.e4 " + std::string(3 * kStreamBlockBytes, 'e');
    const std::vector<Piece> pieces = SplitText(content, kStreamBlockBytes);
    std::string joined;
    std::size_t longest = 0;
    for (const Piece& piece : pieces) {
        joined += piece.bytes;
        longest = std::max(longest, piece.bytes.size());
    }
    EXPECT_EQ(joined, content);
    EXPECT_LE(longest, 2 * kStreamBlockBytes);
    ASSERT_FALSE(pieces.empty());
    EXPECT_EQ(pieces.front().kind, PieceKind::LongGameStart);
}

TEST_F(PgnStreamTest, CompressedInputs) {
    const std::string plain = "[Event \"x\"]\n\n1.e4 e5 2.Nf3 1-0\n\n" + std::string(100000, ' ') + "\n";
    const std::string half = plain.substr(0, plain.size() / 2);
    const std::string rest = plain.substr(plain.size() / 2);
    struct Row {
        const char* name;
        std::string file;
        std::string expectedError;  // empty: decodes to plain
    };
    const std::string gz = Gzip(plain);
    const std::string zst = Zstd(plain);
    std::string corrupt = gz;
    for (std::size_t i = 20; i < 40; ++i) corrupt[i] = static_cast<char>(~corrupt[i]);
    const std::vector<Row> rows = {
        {"plain", plain, ""},
        {"gzip", gz, ""},
        {"gzip of two members", Gzip(half) + Gzip(rest), ""},
        {"zstd", zst, ""},
        {"zstd of two frames", Zstd(half) + Zstd(rest), ""},
        {"gzip cut short", gz.substr(0, gz.size() - 9), "in.gz: the compressed data ends early"},
        {"zstd cut short", zst.substr(0, zst.size() - 5), "in.gz: the compressed data ends early"},
        {"corrupt gzip", corrupt, "in.gz: corrupt gzip data"},
        {"gzip followed by other bytes", gz + "trailing",
         "in.gz: not gzip data after the end of a gzip member"},
        {"zstd followed by other bytes", zst + "trailing", "in.gz: corrupt zstd data"},
        {"pzstd", Pzstd({half, rest}), ""},
        {"pzstd of one frame", Pzstd({plain}), ""},
        {"seekable zstd", SeekableZstd({half, rest}), ""},
        {"skippable frames first and between",
         SkippableFrame(0x5f, "") + Zstd(half) + SkippableFrame(0x53, "x") + Zstd(rest), ""},
        {"bzip2", "BZh91AY&SY\x12\x34" + std::string(100, 'x'),
         "in.gz: bzip2 data, which is not read (only plain, gzip and zstd files are)"},
        {"xz",
         std::string("\xfd"
                     "7zXZ\0\0\x04\xe6\xd6",
                     10) +
             std::string(100, 'x'),
         "in.gz: xz data, which is not read (only plain, gzip and zstd files are)"},
        {"lz4", "\x04\x22\x4d\x18\x64\x40\xa7" + std::string(100, 'x'),
         "in.gz: lz4 data, which is not read (only plain, gzip and zstd files are)"},
        {"lzip", "LZIP\x01\x31" + std::string(100, 'x'),
         "in.gz: lzip data, which is not read (only plain, gzip and zstd files are)"},
        {"lzma", std::string("\x5d\0\0\x80\0\xff", 6) + std::string(100, 'x'),
         "in.gz: lzma data, which is not read (only plain, gzip and zstd files are)"},
    };
    for (const Row& row : rows) {
        WriteFile("in.gz", row.file);
        std::string error;
        const std::string bytes = ReadWhole("in.gz", error);
        if (row.expectedError.empty()) {
            EXPECT_EQ(error, "") << row.name;
            EXPECT_EQ(bytes, plain) << row.name;
        } else {
            EXPECT_EQ(error.substr(0, row.expectedError.size()), row.expectedError)
                << row.name << ": " << error;
        }
    }
}

// A zstd frame written as a stream: its header does not give its decoded size. With checksum, it ends
// with the checksum of its bytes.
std::string ZstdFrameOf(std::string_view bytes, bool sizeKnown, bool checksum) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, checksum ? 1 : 0);
    if (sizeKnown) ZSTD_CCtx_setPledgedSrcSize(context, bytes.size());
    std::string out(ZSTD_compressBound(bytes.size()) + 64, '\0');
    ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
    ZSTD_outBuffer to{out.data(), out.size(), 0};
    if (!sizeKnown) {
        EXPECT_FALSE(ZSTD_isError(ZSTD_compressStream2(context, &to, &in, ZSTD_e_continue)));
    }
    EXPECT_EQ(ZSTD_compressStream2(context, &to, &in, ZSTD_e_end), 0u);
    ZSTD_freeCCtx(context);
    out.resize(to.pos);
    return out;
}

// Decodes each frame when it is waited for, and keeps count of the frames handed on.
class InlineFrames : public FrameQueue {
  public:
    explicit InlineFrames(bool stops = false) : stops_(stops) {}
    void Submit(std::shared_ptr<FrameTask> task) override {
        ++submitted;
        held_.push_back(std::move(task));
    }
    bool Wait(FrameTask& task) override {
        if (stops_) return false;
        decoder_.Decode(task);
        task.done = true;
        return true;
    }
    std::size_t submitted = 0;

  private:
    bool stops_;
    FrameDecoder decoder_;
    std::vector<std::shared_ptr<FrameTask>> held_;
};

// Zstd frames decoded whole by a frame queue give the pieces, and the error, of the single decoder,
// wherever the frames cut the games, their lines or a CR LF; skippable frames are passed over, and a
// frame over the limit of one decoded apart, or that fails as a whole, is read by the stream itself.
TEST_F(PgnStreamTest, FramesDecodedApartAsByOneDecoder) {
    std::string games;
    for (int k = 0; games.size() < 600000; ++k) {
        games += k % 3 == 0 ? "[Event \"a\"]\r\n[Result \"1-0\"]\r\n\r\n1.e4 e5 {a comment} 2.Nf3 1-0\r\n\r\n"
                            : "[Event \"b\"]\n[Result \"0-1\"]\n\n1.d4 d5 2.c4 c6 0-1\n\n";
    }
    games += "[Event \"last\"]\n1.c4";
    // Frames of the text cut at the given places.
    const auto frames = [&](const std::vector<std::size_t>& cuts) {
        std::vector<std::string> parts;
        std::size_t at = 0;
        for (const std::size_t cut : cuts) {
            parts.push_back(games.substr(at, cut - at));
            at = cut;
        }
        parts.push_back(games.substr(at));
        return parts;
    };
    const auto join = [](const std::vector<std::string>& parts, bool sizeKnown, bool checksum) {
        std::string file;
        for (const std::string& part : parts) file += ZstdFrameOf(part, sizeKnown, checksum);
        return file;
    };
    const std::size_t crlf = games.find("\r\n", 300000) + 1;
    const std::size_t inWord = games.find("1-0", 200000) + 1;
    std::vector<std::size_t> many;
    for (std::size_t cut = 997; cut < games.size(); cut += 9973) many.push_back(cut);
    std::string badChecksum = ZstdFrameOf(games.substr(100000, 100000), true, true);
    badChecksum.back() = static_cast<char>(~badChecksum.back());
    const std::string first = ZstdFrameOf(games.substr(0, 100000), true, false);
    const std::string after = ZstdFrameOf(games.substr(200000), true, false);
    const std::string whole = join(frames({}), true, true);
    const std::string longGame =
        "[Event \"long\"]\n\n1.e4 {" + std::string(kMaxParallelFrameBytes, 'x') + "} e5 1-0\n\n";
    struct Row {
        const char* name;
        std::string file;
        bool handsOn;  // some frames go to the queue
        bool fails = false;
    };
    const std::vector<Row> rows = {
        {"one frame", whole, true},
        {"frames cut in a CR LF and in a result", join(frames({inWord, crlf}), true, false), true},
        {"many small frames", join(frames(many), true, true), true},
        {"pzstd", Pzstd(frames({150000, crlf})), true},
        {"seekable zstd", SeekableZstd(frames({inWord, crlf})), true},
        {"skippable frames between", SkippableFrame(0x5f, "") + first + SkippableFrame(0x53, "xyz") + after,
         true},
        {"frames of unknown size among others",
         first + ZstdFrameOf(games.substr(100000, 100000), false, false) + after, true},
        {"frames of unknown size only", join(frames({inWord, crlf}), false, false), true},
        {"a frame of unknown size over the limit of one decoded apart",
         first + ZstdFrameOf(longGame, false, false) + after, true},
        {"a frame over the limit of one decoded apart", first + ZstdFrameOf(longGame, true, false) + after,
         true},
        {"a frame whose checksum is wrong", first + badChecksum + after, true, true},
        {"cut short", whole.substr(0, whole.size() - 7), false, true},
        {"bytes after the frames", first + after + "trailing", true, true},
        {"a skippable frame cut short", first + SkippableFrame(0x50, "abcdef").substr(0, 9), true, true},
    };
    for (const Row& row : rows) {
        WriteFile("in.zst", row.file);
        std::string error;
        const std::vector<Piece> expected = Split("in.zst", kMaxStreamedGameBytes, error);
        InlineFrames queue;
        InputStream input;
        input.UseFrames(&queue, 3);
        std::string framesError;
        ASSERT_TRUE(input.Open("in.zst", framesError)) << row.name;
        GameSplitter splitter(input, kMaxStreamedGameBytes);
        std::vector<Piece> pieces;
        RawPiece piece;
        while (splitter.Next(piece, framesError)) pieces.push_back({piece.kind, piece.bytes});
        std::size_t same = 0;
        while (same < pieces.size() && same < expected.size() && pieces[same] == expected[same]) ++same;
        EXPECT_TRUE(pieces == expected) << row.name << ": " << pieces.size() << " pieces against "
                                        << expected.size() << ", the same up to " << same;
        EXPECT_EQ(framesError, error) << row.name;
        EXPECT_EQ(!error.empty(), row.fails) << row.name << ": " << error;
        EXPECT_EQ(queue.submitted > 0, row.handsOn) << row.name;
    }
    // A run that stops while a frame is decoded ends the reading with its own error.
    InlineFrames stopping(true);
    InputStream input;
    input.UseFrames(&stopping, 3);
    std::string error;
    ASSERT_TRUE(input.Open("in.zst", error));
    std::string bytes;
    EXPECT_FALSE(input.Read(bytes, kStreamBlockBytes, error));
    EXPECT_EQ(error, "reading in.zst stopped");
    EXPECT_EQ(bytes, "");
}

TEST_F(PgnStreamTest, FilesThatCannotBeRead) {
    fs::create_directory("folder");
    struct Row {
        const char* name;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"missing.pgn", "cannot open missing.pgn: No such file or directory"},
        {"folder", "cannot read folder: Is a directory"},
    };
    for (const Row& row : rows) {
        InputStream input;
        std::string error;
        EXPECT_FALSE(input.Open(row.name, error)) << row.name;
        EXPECT_EQ(error, row.expected);
    }
    EXPECT_FALSE(InputSize("missing.pgn").has_value());
    WriteFile("three.pgn", "abc");
    EXPECT_EQ(InputSize("three.pgn"), 3u);
}

// The pieces of a file cut from its game ends found chunk by chunk, as the batch run cuts a regular
// file on several threads; the rest after a piece over the limit is cut by a splitter.
std::vector<Piece> SplitInChunks(const std::string& name, std::size_t chunkBytes, std::size_t maxGameBytes,
                                 std::string& error) {
    std::vector<Piece> pieces;
    SeekableInput input;
    if (!input.Open(name, -1)) {
        error = "not seekable";
        return pieces;
    }
    std::vector<std::uint64_t> ends;
    std::string buffer;
    for (std::uint64_t from = 0; from < input.Size(); from += chunkBytes) {
        if (!input.FindGameEnds(from, from + chunkBytes, buffer, ends, error)) return pieces;
    }
    PieceCutter cutter(input, maxGameBytes);
    const auto take = [&](const PieceRange& range) {
        std::string bytes(static_cast<std::size_t>(range.end - range.begin), '\0');
        EXPECT_TRUE(input.ReadAt(range.begin, bytes.size(), bytes.data(), error));
        pieces.push_back({range.kind, bytes});
    };
    bool whole = true;
    PieceRange range;
    for (const std::uint64_t end : ends) {
        if (!cutter.Add(end, range)) {
            whole = false;
            break;
        }
        take(range);
    }
    if (whole) {
        bool found = false;
        if (cutter.Finish(range, found, error)) {
            if (found) take(range);
            return pieces;
        }
        if (!error.empty()) return pieces;
    }
    StreamedRest rest;
    if (!StreamFrom(input, cutter.Next(), maxGameBytes, rest, error)) return pieces;
    RawPiece piece;
    while (rest.splitter->Next(piece, error)) pieces.push_back({piece.kind, piece.bytes});
    return pieces;
}

// Cut chunk by chunk, a file gives the pieces of the single splitter, wherever the chunks begin: in a
// game, in a line, between the CR and the LF of a line end, in the last word of a terminator line.
TEST_F(PgnStreamTest, CutInChunksAsByOneSplitter) {
    std::string longGame = "[Event \"long\"]\n1.e4 e5\n";
    while (longGame.size() < 3 * kStreamBlockBytes) longGame += "{ a comment line of the long game }\n";
    longGame += "2.Nf3 1-0\n";
    const std::string blanks(3 * 4096, ' ');
    struct Row {
        const char* name;
        std::string input;
        std::size_t maxGameBytes;
    };
    const std::vector<Row> rows = {
        {"LF", "[Event \"a\"]\n\n1.e4 e5 1-0\n\n[Event \"b\"]\n1.d4 *\n\n\n", kMaxStreamedGameBytes},
        {"CR LF", "[Event \"a\"]\r\n1.e4 1-0\r\n\r\n[Event \"b\"]\r\n1.d4 0-1\r\n\r\n \r\n",
         kMaxStreamedGameBytes},
        {"CR only, the last line without its end", "[E \"x\"]\r1.e4 1-0\r\r[E \"y\"]\r1.d4 0-1",
         kMaxStreamedGameBytes},
        {"CR, LF and CR LF mixed", "1.e4 e5\r1-0\n[E \"y\"]\r\n1.d4 *\r\r\n\n1.c4 0-1\r",
         kMaxStreamedGameBytes},
        {"a byte-order mark", "\xEF\xBB\xBF[Event \"a\"]\n1.e4 1-0\n[Event \"b\"]\n1.d4 *\n",
         kMaxStreamedGameBytes},
        {"a terminator right after the byte-order mark",
         "\xEF\xBB\xBF"
         "1-0\n\xEF\xBB\xBF *\n1.e4 0-1\n",
         kMaxStreamedGameBytes},
        {"tag lines and results in a comment",
         "[Event \"a\"]\n1.e4 {\n[Event \"b\"]\n[Result \"1-0\"]\nthe end 1-0\n} e5 0-1\n",
         kMaxStreamedGameBytes},
        {"words like results", "1.e4 abcde1-0\n1.d4 1-0.\n1.c4 x1-0 (1-0)\t\n\t*\n1/2-1/2]\n",
         kMaxStreamedGameBytes},
        {"blanks after a terminator past the look-back",
         "1.e4 1-0" + blanks + "\n1.d4 *" + blanks + "\r1.c4 0-1" + blanks, kMaxStreamedGameBytes},
        {"a long line without blanks", "1.e4 " + std::string(9000, 'e') + "1-0\n1.d4 0-1\n",
         kMaxStreamedGameBytes},
        {"the input ends inside a game", "[E \"x\"]\n1.e4 1-0\n[E \"y\"]\n1.e4 e5\n\n",
         kMaxStreamedGameBytes},
        {"only empty lines", "\n \n\t\r\n\r", kMaxStreamedGameBytes},
        {"nothing", "", kMaxStreamedGameBytes},
        {"a game longer than many chunks", longGame + "[Event \"b\"]\n1.d4 0-1\n", kMaxStreamedGameBytes},
        {"a game over the limit, games after it",
         "1.e4 1-0\n" + longGame + "[Event \"b\"]\n1.d4 0-1\n1.c4 *\n", kStreamBlockBytes / 2},
        {"a game over the limit at the end, not terminated",
         "1.e4 1-0\n" + longGame + "1.d4 " + std::string(kStreamBlockBytes, 'x'), kStreamBlockBytes / 2},
        {"empty lines over the limit", "1.e4 1-0\n" + std::string(3 * kStreamBlockBytes, '\n'),
         kStreamBlockBytes / 2},
    };
    for (const Row& row : rows) {
        WriteFile("in.pgn", row.input);
        std::string error;
        const std::vector<Piece> expected = Split("in.pgn", row.maxGameBytes, error);
        ASSERT_EQ(error, "") << row.name;
        std::vector<std::size_t> chunks = {1, 2, 3, 5, 7, 16, 4095, 4097, kStreamBlockBytes, kScanChunkBytes};
        if (row.input.size() < 20000) {
            for (std::size_t size = 8; size < 64; ++size) chunks.push_back(size);
        }
        for (const std::size_t chunk : chunks) {
            if (row.input.size() > 100000 && chunk < 1000) continue;
            const std::vector<Piece> pieces = SplitInChunks("in.pgn", chunk, row.maxGameBytes, error);
            EXPECT_EQ(error, "") << row.name << ", chunks of " << chunk;
            EXPECT_TRUE(pieces == expected) << row.name << ", chunks of " << chunk << ": " << Describe(pieces)
                                            << "instead of " << Describe(expected);
        }
    }
}

// The bytes still to come are known for a plain regular file (also from where an open descriptor
// stands) and for bytes given, as they are read; not for a compressed input or a pipe.
TEST_F(PgnStreamTest, BytesLeftKnownForPlainFiles) {
    const std::string plain = "[Event \"x\"]\n\n1.e4 e5 1-0\n" + std::string(3000, ' ') + "\n";
    WriteFile("plain.pgn", plain);
    WriteFile("in.gz", Gzip(plain));
    for (const std::string name : {"plain.pgn", "at offset", "bytes", "in.gz", "pipe"}) {
        InputStream input;
        std::string error;
        int fds[2] = {-1, -1};
        std::size_t skipped = 0;
        if (name == "bytes") {
            input.OpenBytes(plain, name);
        } else if (name == "pipe") {
            ASSERT_EQ(::pipe(fds), 0);
            ASSERT_EQ(::write(fds[1], plain.data(), plain.size()), static_cast<ssize_t>(plain.size()));
            ::close(fds[1]);
            ASSERT_TRUE(input.Open(name, error, fds[0])) << error;
        } else if (name == "at offset") {
            fds[0] = ::open("plain.pgn", O_RDONLY);
            skipped = 5;
            ASSERT_EQ(::lseek(fds[0], static_cast<off_t>(skipped), SEEK_SET), static_cast<off_t>(skipped));
            ASSERT_TRUE(input.Open(name, error, fds[0])) << error;
        } else {
            ASSERT_TRUE(input.Open(name, error)) << error;
        }
        const bool known = name != "in.gz" && name != "pipe";
        std::string bytes;
        do {
            const std::optional<std::uint64_t> left = input.KnownBytesLeft();
            ASSERT_EQ(left.has_value(), known) << name;
            if (known) {
                EXPECT_EQ(*left, plain.size() - skipped - bytes.size()) << name;
            }
        } while (input.Read(bytes, 1000, error));
        EXPECT_EQ(bytes, plain.substr(skipped)) << name;
        if (fds[0] >= 0) ::close(fds[0]);
    }
}

// A buffer with room for the rest of a plain file is read to the file's end within that room: no
// read grows it, which would hold its bytes twice while they move.
TEST_F(PgnStreamTest, ReadsWithinTheRoomReservedForTheRest) {
    const std::string plain(kStreamBlockBytes * 3 + 12345, 'x');
    WriteFile("long.pgn", plain);
    InputStream input;
    std::string error;
    ASSERT_TRUE(input.Open("long.pgn", error)) << error;
    std::string bytes;
    ASSERT_TRUE(input.Read(bytes, kStreamBlockBytes, error)) << error;
    bytes.reserve(bytes.size() + *input.KnownBytesLeft() + 4096);
    const std::size_t capacity = bytes.capacity();
    while (input.Read(bytes, kStreamBlockBytes, error)) {
    }
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(bytes, plain);
    EXPECT_EQ(bytes.capacity(), capacity);
}

// Compressed files, standard input and files that are not regular are read as streams.
TEST_F(PgnStreamTest, OnlyPlainRegularFilesAreCutInChunks) {
    WriteFile("plain.pgn", "1.e4 1-0\n");
    WriteFile("in.gz", Gzip("1.e4 1-0\n"));
    fs::create_directory("folder");
    for (const auto& [name, expected] : std::vector<std::pair<std::string, bool>>{{"plain.pgn", true},
                                                                                  {"in.gz", false},
                                                                                  {"folder", false},
                                                                                  {"missing.pgn", false},
                                                                                  {"-", false}}) {
        SeekableInput input;
        EXPECT_EQ(input.Open(name, -1), expected) << name;
    }
}

// On the real collections the streaming reader finds the games of the game file reader, with the same
// game texts and move texts, and loses no byte.
TEST_F(PgnStreamTest, RealFilesAsTheGameFileReaderReadsThem) {
    if (!fs::exists(kShared / "pgn")) GTEST_SKIP() << "no shared data";
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kShared / "pgn")) {
        if (!entry.is_regular_file()) continue;
        ++files;
        const std::string name = entry.path().string();
        std::string error;
        const std::vector<Piece> pieces = Split(name, kMaxStreamedGameBytes, error);
        ASSERT_EQ(error, "") << name;
        for (const std::size_t chunk : {std::size_t{1000}, kScanChunkBytes}) {
            EXPECT_TRUE(SplitInChunks(name, chunk, kMaxStreamedGameBytes, error) == pieces)
                << name << ", chunks of " << chunk;
        }
        std::string joined;
        for (const Piece& piece : pieces) joined += piece.bytes;
        EXPECT_EQ(joined, ReadFile(name)) << name;

        std::vector<const Piece*> games;
        for (const Piece& piece : pieces) {
            if (StartsGame(piece.kind)) games.push_back(&piece);
        }
        std::vector<std::string> texts;
        std::vector<int> terminatorLengths;
        for (const Piece* game : games) {
            std::vector<RawLine> lines;
            BuildGameText(game->bytes, game->kind == PieceKind::Game, texts.emplace_back(), lines,
                          terminatorLengths.emplace_back());
        }
        ScriptedConsole console(std::vector<std::string>(100, ""));
        GameTable table;
        if (!LoadGameFile(console, name, table, error)) {
            // No game of the file is usable: none has a move 1 for the streaming reader either.
            EXPECT_EQ(error, "No games to get") << name;
            for (const std::string& text : texts) EXPECT_LT(FindMoveOne(text), 0) << name;
            continue;
        }
        ASSERT_EQ(games.size(), table.Games.size()) << name;
        for (std::size_t i = 0; i < games.size(); ++i) {
            const GameEntry& game = table.Games[i];
            if (game.Rejected) continue;
            const std::string& text = texts[i];
            const int terminatorLength = terminatorLengths[i];
            ASSERT_EQ(text, game.GameText) << name << " game " << i + 1;
            EXPECT_EQ(FindMoveOne(text), game.MovesStart) << name << " game " << i + 1;
            EXPECT_EQ(static_cast<int>(text.size()) - game.MovesStart - terminatorLength - 1,
                      game.MovesLength)
                << name << " game " << i + 1;
        }
    }
    EXPECT_GT(files, 10);
}

}  // namespace
}  // namespace kelmarix
